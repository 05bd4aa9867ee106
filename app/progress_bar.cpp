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

void ProgressBar::setProgressPosition(int position) {
    m_position = std::clamp(position, m_minimum, m_maximum);
    if (m_maximum <= m_minimum)
        return; // shown full, whatever the position
    if (drawnFor(m_position) != drawnFor(value())) {
        // Painting at once is what shows a long run move while it keeps the event loop waiting.
        const bool frameDue = m_sinceDisplay.elapsed() >= frameMilliseconds;
        display(frameDue ? Paint::Now : Paint::Later);
        if (frameDue)
            m_sinceDisplay.start();
    } else if (m_position != value() && !m_catchUp.isActive()) {
        m_catchUp.start();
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

void ProgressBar::display(Paint paint) {
    m_catchUp.stop();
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
}

} // namespace talvinor::app
