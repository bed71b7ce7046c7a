#include "picture/photo_date_index.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "picture/photo_metadata.h"
#include "platform/background_thread.h"
#include "platform/debug_log.h"
#include "platform/owned_worker.h"

namespace imagesaver::picture {

namespace {

using TClock = std::chrono::steady_clock;
// How often the worker hands out what it found, and writes it down.
constexpr auto kPublishEvery = std::chrono::milliseconds(500);
constexpr auto kSaveEvery = std::chrono::seconds(60);

}  // namespace

struct TPhotoDateIndex::TState {
    TSource Source;
    QString IndexFile;
    TReader Reader;
    bool Background = true;

    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    bool Stop = false;      // the owner is gone or going
    bool Complete = false;  // every picture of the finished list looked at
    std::shared_ptr<const std::vector<std::int32_t>> Days = std::make_shared<const std::vector<std::int32_t>>();

    bool Stopping() const
    {
        const std::lock_guard lock(Mutex);
        return Stop;
    }
    void Publish(const std::vector<std::int32_t>& days, bool complete)
    {
        auto copy = std::make_shared<const std::vector<std::int32_t>>(days);
        const std::lock_guard lock(Mutex);
        Days = std::move(copy);
        Complete = complete;
        Changed.notify_all();
    }

    void Run();
};

TIndexedPhoto TPhotoDateIndex::ReadPhoto(const QString& path)
{
    const TPhotoMetadata metadata = ReadPhotoMetadata(path);
    TIndexedPhoto photo;
    if (metadata.Taken)
        photo.TakenDay = static_cast<std::int32_t>(metadata.Taken->Date.toJulianDay());
    if (metadata.Position) {
        photo.Latitude = static_cast<float>(metadata.Position->Latitude);
        photo.Longitude = static_cast<float>(metadata.Position->Longitude);
    }
    return photo;
}

void TPhotoDateIndex::TState::Run()
{
    if (Background)
        platform::MakeThisThreadBackground();
    // The index file's entries not met yet; each met is moved to `found`,
    // so the two together hold one copy of the library.
    TDateIndexEntries known;
    if (!IndexFile.isEmpty()) {
        QString why;
        if (std::optional<TDateIndexEntries> loaded = LoadDateIndex(IndexFile, &why))
            known = std::move(*loaded);
        else if (QFile::exists(IndexFile))
            platform::DebugLog("picture", QStringLiteral("date index %1 not used, built anew: %2").arg(IndexFile, why));
    }
    TDateIndexEntries found;  // the list's pictures as found now
    std::vector<std::int32_t> days;
    qsizetype read = 0;  // pictures whose metadata was read, not taken from the index
    bool unsaved = false;
    bool complete = false;
    auto published = TClock::now();
    auto saved = TClock::now();
    const auto save = [&] {
        if (IndexFile.isEmpty() || !unsaved)
            return;
        // Until the list is complete, entries not met yet are kept: a show
        // ended early forgets nothing. Once it is, the entries of pictures
        // no longer listed (deleted, moved, left out since) go.
        QString error;
        if (SaveDateIndex(IndexFile, found, &error, complete ? nullptr : &known))
            unsaved = false;
        else
            platform::DebugLog("picture", QStringLiteral("date index not written to %1: %2").arg(IndexFile, error));
        saved = TClock::now();
    };

    for (qsizetype next = 0;;) {
        if (Stopping())
            break;
        if (next >= Source.Count()) {
            // Complete first: a list that finishes after its count was read
            // may have grown meanwhile.
            complete = Source.Complete() && next >= Source.Count();
            if (complete) {
                unsaved = unsaved || !known.isEmpty();
                break;
            }
            Publish(days, false);
            published = TClock::now();
            std::unique_lock lock(Mutex);
            Changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return Stop; });
            continue;
        }
        const QString path = Source.At(next++);
        struct stat info {};
        TIndexedPhoto photo;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            const std::int64_t size = info.st_size;
            const std::int64_t modified = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
            const auto it = known.constFind(path);
            if (it != known.cend() && it->Size == size && it->ModifiedNs == modified) {
                photo = *it;
            } else {
                photo = Reader(path);
                photo.Size = size;
                photo.ModifiedNs = modified;
                ++read;
                unsaved = true;
            }
            if (it != known.cend())
                known.erase(it);
            found.insert(path, photo);
        }
        days.push_back(photo.TakenDay);
        if (TClock::now() - published > kPublishEvery) {
            Publish(days, false);
            published = TClock::now();
        }
        if (TClock::now() - saved > kSaveEvery)
            save();
    }
    save();
    Publish(days, complete);
    platform::DebugLog("picture", QStringLiteral("date index: %1 pictures, %2 read from their files%3")
                                      .arg(days.size())
                                      .arg(read)
                                      .arg(complete ? QString() : QStringLiteral(" (stopped before the end)")));
}

TPhotoDateIndex::TPhotoDateIndex(TSource source, QString indexFile, TReader reader, bool background)
    : state_(std::make_shared<TState>())
{
    state_->Background = background;
    state_->Source = std::move(source);
    state_->IndexFile = std::move(indexFile);
    state_->Reader = std::move(reader);
    worker_ = std::make_unique<platform::TOwnedWorker>(QStringLiteral("date index"), [state = state_] { state->Run(); });
}

TPhotoDateIndex::~TPhotoDateIndex()
{
    {
        const std::lock_guard lock(state_->Mutex);
        state_->Stop = true;
        state_->Changed.notify_all();
    }
    // The worker ends at its next picture, writes what it found and is
    // joined; one stuck in a read is left behind with its own share of the
    // state.
    worker_.reset();
}

std::shared_ptr<const std::vector<std::int32_t>> TPhotoDateIndex::Days() const
{
    const std::lock_guard lock(state_->Mutex);
    return state_->Days;
}

bool TPhotoDateIndex::IsComplete() const
{
    const std::lock_guard lock(state_->Mutex);
    return state_->Complete;
}

bool TPhotoDateIndex::WaitUntilComplete(int milliseconds) const
{
    std::unique_lock lock(state_->Mutex);
    return state_->Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                    [this] { return state_->Complete; });
}

}  // namespace imagesaver::picture
