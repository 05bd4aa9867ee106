#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

namespace talvinor::app {

// The progress bar `express`: a minimum, a maximum and a position, shown with the
// percentage. An empty range (maximum not above minimum) shows the bar full instead of
// Qt's busy indicator, and a position outside the range is held at its nearer end.
//
// A preparation reports up to a position per item, far more than the bar can show: the bar takes
// a position when it changes the bar's percentage or a pixel of it, and paints it at once at
// most once a frame while positions stream in; the rest, and the exact last position, are
// painted as soon as the event loop runs, so the bar never stays behind its position.
class ProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    void setProgressRange(int minimum, int maximum);
    // Inline, since a run calls it for every tenth item: a position drawn as the bar is drawn
    // now only waits, with the catch-up already asked for, for the event loop.
    void setProgressPosition(int position) {
        m_position = std::clamp(position, m_minimum, m_maximum);
        if (m_catchUpAsked && m_position >= m_sameFrom && m_position < m_sameTo &&
            width() == m_sameWidth)
            return;
        takePosition();
    }

    int progressMinimum() const { return m_minimum; }
    int progressMaximum() const { return m_maximum; }
    int progressPosition() const { return m_position; }

private:
    // What the bar draws for a position: its percentage and the width of its filled part.
    struct Drawn {
        int percent;
        long long pixels;
        bool operator==(const Drawn&) const = default;
    };
    Drawn drawnFor(int position) const;
    enum class Paint { Now, Later };
    // What setProgressPosition does beyond its inline part.
    void takePosition();
    void display(Paint paint);
    // The positions drawn as the bar's value is drawn now, at the bar's width now.
    void findSameDrawing();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    QElapsedTimer m_sinceDisplay;
    QTimer m_catchUp;            // draws the last position once the event loop runs
    bool m_catchUpAsked = false; // m_catchUp runs: the bar will show m_position
    // A position per item comes in: those that draw as the value does, [m_sameFrom, m_sameTo)
    // at the width m_sameWidth, are told apart without a division.
    long long m_sameFrom = 0;
    long long m_sameTo = 0;
    int m_sameWidth = -1;
};

} // namespace talvinor::app
