#include "app/progress_bar.h"

#include <algorithm>

namespace talvinor::app {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    display();
}

void ProgressBar::setProgressRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
    display();
}

void ProgressBar::setProgressPosition(int position) {
    m_position = std::clamp(position, m_minimum, m_maximum);
    display();
}

void ProgressBar::display() {
    if (m_maximum <= m_minimum) {
        setRange(0, 1);
        setValue(1);
    } else {
        setRange(m_minimum, m_maximum);
        setValue(m_position);
    }
}

} // namespace talvinor::app
