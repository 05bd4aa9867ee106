#pragma once

#include <QProgressBar>

namespace talvinor::app {

// The progress bar `express`: a minimum, a maximum and a position, shown with the
// percentage. An empty range (maximum not above minimum) shows the bar full instead of
// Qt's busy indicator, and a position outside the range is held at its nearer end.
class ProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    void setProgressRange(int minimum, int maximum);
    void setProgressPosition(int position);

    int progressMinimum() const { return m_minimum; }
    int progressMaximum() const { return m_maximum; }
    int progressPosition() const { return m_position; }

private:
    void display();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};

} // namespace talvinor::app
