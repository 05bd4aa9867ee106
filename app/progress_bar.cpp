#include "app/progress_bar.h"

#include <algorithm>

namespace talvinor::app {
namespace {

// About one frame of a 60 Hz screen.
constexpr qint64 frameMilliseconds = 16;

} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    m_catchUp.setSingleShot(true);
    m_catchUp.setInterval(0);
    connect(&m_catchUp, &QTimer::timeout, this, [this] { display(Paint::Later); });
    display(Paint::Later);
}

void ProgressBar::setProgressRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
    // A new run: painted when the event loop runs, or once its first frame has passed, so a run
    // too short to see costs no painting of the window.
    m_sinceDisplay.start();
    display(Paint::Later);
}

void ProgressBar::takePosition() {
    if (m_maximum <= m_minimum)
        return; // shown full, whatever the position
    if (width() != m_sameWidth)
        findSameDrawing();
    if (m_position < m_sameFrom || m_position >= m_sameTo) {
        // A new percentage or pixel. Painting at once is what shows a long run move while it
        // keeps the event loop waiting.
        const bool frameDue = m_sinceDisplay.elapsed() >= frameMilliseconds;
        display(frameDue ? Paint::Now : Paint::Later);
        if (frameDue)
            m_sinceDisplay.start();
    } else if (m_position != value() && !m_catchUp.isActive()) {
        // Drawn as now: only the exact position waits for the event loop.
        m_catchUp.start();
        m_catchUpAsked = true;
    }
}

ProgressBar::Drawn ProgressBar::drawnFor(int position) const {
    if (m_maximum <= m_minimum)
        return {100, width()};
    const long long done = static_cast<long long>(position) - m_minimum;
    const long long steps = static_cast<long long>(m_maximum) - m_minimum;
    // Cut as Qt cuts the %p of the text.
    return {static_cast<int>(done * 100 / steps), done * width() / steps};
}

namespace {

// a / b rounded up, for a >= 0 and b > 0.
long long divideUp(long long a, long long b) {
    return (a + b - 1) / b;
}

} // namespace

void ProgressBar::findSameDrawing() {
    m_sameWidth = width();
    if (m_maximum <= m_minimum) {
        m_sameFrom = m_sameTo = 0;
        return;
    }
    // drawnFor cuts done * 100 / steps and done * width / steps: the done of the same
    // percentage, and of the same pixel, lie between the next lower and higher whole values.
    const long long steps = static_cast<long long>(m_maximum) - m_minimum;
    const Drawn drawn = drawnFor(value());
    long long from = divideUp(drawn.percent * steps, 100);
    long long to = divideUp((drawn.percent + 1) * steps, 100);
    if (m_sameWidth > 0) {
        from = std::max(from, divideUp(drawn.pixels * steps, m_sameWidth));
        to = std::min(to, divideUp((drawn.pixels + 1) * steps, m_sameWidth));
    }
    m_sameFrom = m_minimum + from;
    m_sameTo = m_minimum + to;
}

void ProgressBar::display(Paint paint) {
    m_catchUp.stop();
    m_catchUpAsked = false;
    // Qt paints a changed value at once; with updates off it only marks the bar for the event
    // loop to paint.
    const bool later = paint == Paint::Later && updatesEnabled();
    if (later)
        setUpdatesEnabled(false);
    if (m_maximum <= m_minimum) {
        setRange(0, 1);
        setValue(1);
    } else {
        setRange(m_minimum, m_maximum);
        setValue(m_position);
    }
    if (later)
        setUpdatesEnabled(true);
    findSameDrawing();
}

} // namespace talvinor::app
