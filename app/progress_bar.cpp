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
    connect(&m_catchUp, &QTimer::timeout, this, &ProgressBar::display);
    display();
}

void ProgressBar::setProgressRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
    // A new range starts a new run, whose first position is drawn at once.
    m_sinceDisplay.invalidate();
    display();
}

void ProgressBar::setProgressPosition(int position) {
    m_position = std::clamp(position, m_minimum, m_maximum);
    const bool atAnEnd = m_position == m_minimum || m_position == m_maximum;
    if (atAnEnd) {
        display();
        return;
    }
    const bool changesTheBar = drawnFor(m_position) != drawnFor(value());
    if (changesTheBar &&
        (!m_sinceDisplay.isValid() || m_sinceDisplay.elapsed() >= frameMilliseconds)) {
        display();
        m_sinceDisplay.start();
    } else if (!m_catchUp.isActive())
        m_catchUp.start();
}

ProgressBar::Drawn ProgressBar::drawnFor(int position) const {
    if (m_maximum <= m_minimum)
        return {100, width()};
    const long long done = static_cast<long long>(position) - m_minimum;
    const long long steps = static_cast<long long>(m_maximum) - m_minimum;
    // Cut as Qt cuts the %p of the text.
    return {static_cast<int>(done * 100 / steps), done * width() / steps};
}

void ProgressBar::display() {
    m_catchUp.stop();
    if (m_maximum <= m_minimum) {
        setRange(0, 1);
        setValue(1);
    } else {
        setRange(m_minimum, m_maximum);
        setValue(m_position);
    }
}

} // namespace talvinor::app
