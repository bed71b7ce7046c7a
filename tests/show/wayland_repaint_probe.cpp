// wayland_repaint_probe: the plainest Qt client of a show's kind, to tell the
// compositor's faults from the show's. It covers every screen with a
// frameless full-screen window and repaints each one whole every 200 ms in a
// new colour (full damage, a new buffer each time), until it is killed.
// Under WAYLAND_DEBUG=1 the protocol log shows each window committing a
// damaged buffer and receiving its frame callbacks.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class RepaintedWindow : public QWidget {
public:
    int frame = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor((frame * 37) % 256, 100, 50));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::vector<std::unique_ptr<RepaintedWindow>> windows;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto window = std::make_unique<RepaintedWindow>();
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->showFullScreen();
        windows.push_back(std::move(window));
    }
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        for (auto& window : windows) {
            ++window->frame;
            window->update();
        }
    });
    repaint.start(200);
    return application.exec();
}
