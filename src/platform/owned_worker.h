#pragma once
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace imagesaver::platform {

// A worker thread with an owner that never waits for it without end: the
// owner ends it with Finish (its destructor does, with kPatience), which
// joins the thread once its work is done, or, when the work does not end in
// time (a read from a network folder that stopped answering), leaves the
// thread to end on its own and says so in the debug log. The work must
// therefore own (share) everything it touches. A worker that was joined
// leaves nothing running, so the process can exit past it safely.
class TOwnedWorker {
public:
    static constexpr std::chrono::milliseconds kPatience{2000};
    // How long an owner that goes at the show's or the program's end waits
    // for work it has cancelled: work that looks at its cancel flag ends well
    // within it, a read stuck on a stalled share does not, and is left.
    static constexpr std::chrono::milliseconds kGraceAtEnd{100};

    // Starts `work` on a thread of its own; `what` names it in the log.
    TOwnedWorker(QString what, std::function<void()> work);
    ~TOwnedWorker();
    TOwnedWorker(const TOwnedWorker&) = delete;
    TOwnedWorker& operator=(const TOwnedWorker&) = delete;

    // Whether the work has ended (the thread may still be returning).
    bool Done() const;
    // Waits until `deadline` for the work to end; joins the thread when it
    // did (true), leaves it otherwise (false). Later calls return at once.
    bool Finish(std::chrono::steady_clock::time_point deadline);
    // Waits for the work to end for as long as `abandon` answers false (it
    // is asked every few milliseconds): joins the thread when the work ended
    // (true), leaves it as Finish does once `abandon` answers true (false).
    bool FinishUnless(const std::function<bool()>& abandon);

private:
    // Joins when the work is done, else leaves the thread and logs it.
    bool JoinOrLeave(bool done);

    struct TState;
    std::shared_ptr<TState> state_;
    std::thread thread_;
    QString what_;
    bool finished_ = false;
    bool joined_ = false;
};

}  // namespace imagesaver::platform
