#include "app/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace talvinor::app {
namespace {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget& widget, std::function<void()> task)
        : QObject(&widget), m_task(std::move(task)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const auto task = std::move(m_task);
                deleteLater();
                task();
            });
        }
        return false;
    }

private:
    std::function<void()> m_task;
};

} // namespace

void afterFirstPaint(QWidget& widget, std::function<void()> task) {
    new FirstPaintWatch(widget, std::move(task));
}

} // namespace talvinor::app
