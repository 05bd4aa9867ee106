#include "app/edit_marks.h"

#include "app/main_form.h"

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace talvinor::app {
namespace {

// Pixels between the edit's contents and its text, on either side: QLineEdit's own margin.
constexpr int textMargin = 2;
// The wave: its height above and below its middle, and the length of one half of it.
constexpr qreal waveRadius = 1.5;
constexpr qreal waveHalfPeriod = 3;

} // namespace

EditMarks::EditMarks(MainForm& form, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("editMarks"));
    m_first.widget = form.delo;
    m_last.widget = form.list;
    for (const Edit* edit : {&m_first, &m_last}) {
        connect(edit->widget, &QLineEdit::textChanged, this, [this] { mark(); });
        edit->widget->installEventFilter(this);
    }
    mark();
}

QString EditMarks::reasonAt(const QLineEdit& edit) const {
    return &edit == m_first.widget  ? m_first.reason
           : &edit == m_last.widget ? m_last.reason
                                    : QString();
}

QString EditMarks::reasonText(engine::BoundReason reason) {
    using Reason = engine::BoundReason;
    switch (reason) {
    case Reason::notANumber:
        return QStringLiteral("Не число: такой номер считается как 0, и опись пуста");
    case Reason::tooLarge:
        return QStringLiteral("Слишком большой номер: он считается как 0, и опись пуста");
    case Reason::negative:
        return QStringLiteral("Отрицательный номер: он считается как 0, и опись пуста");
    case Reason::backwards:
        return QStringLiteral(
            "Диапазон задом наперёд: «Дела с ...» больше, чем «по ...», и опись пуста");
    }
    return {};
}

void EditMarks::mark() {
    const engine::BoundReasons reasons = engine::inventoryBoundReasons(
        m_first.widget->text().toStdString(), m_last.widget->text().toStdString());
    mark(m_first, reasons.first);
    mark(m_last, reasons.last);
}

void EditMarks::mark(Edit& edit, const std::optional<engine::BoundReason>& reason) {
    const QString text = reason ? reasonText(*reason) : QString();
    if (text == edit.reason)
        return;
    edit.reason = text;
    edit.widget->setToolTip(text);
    edit.widget->setAccessibleDescription(text);
    QAccessibleEvent event(edit.widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    edit.widget->update();
}

bool EditMarks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || m_painting)
        return QObject::eventFilter(watched, event);
    auto* const edit = static_cast<QLineEdit*>(watched);
    if (reasonAt(*edit).isEmpty())
        return QObject::eventFilter(watched, event);
    // The edit paints itself first; the underline goes over its text.
    m_painting = true;
    QCoreApplication::sendEvent(edit, event);
    m_painting = false;
    paintUnderline(*edit);
    return true;
}

void EditMarks::paintUnderline(QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit.style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                               .marginsRemoved(edit.textMargins());
    const QRect line = contents.adjusted(textMargin, 0, -textMargin, 0);
    const QFontMetrics metrics = edit.fontMetrics();
    const int width = metrics.horizontalAdvance(edit.displayText());
    int left = line.left();
    int right = line.right();
    if (width > 0 && width < line.width()) {
        const Qt::Alignment horizontal =
            QStyle::visualAlignment(edit.layoutDirection(), edit.alignment()) &
            Qt::AlignHorizontal_Mask;
        // A right-aligned text ends before the place of the cursor after it.
        if (horizontal & Qt::AlignRight)
            left = right - 1 - width;
        else if (horizontal & Qt::AlignHCenter)
            left += (line.width() - width) / 2;
        right = left + width;
    }
    const int top = contents.top() + (contents.height() - metrics.height() + 1) / 2;
    const qreal middle =
        std::min<qreal>(top + metrics.ascent() + 1 + waveRadius, contents.bottom() - waveRadius);

    QPainterPath wave(QPointF(left, middle));
    qreal y = waveRadius;
    for (qreal x = left; x < right; x += waveHalfPeriod) {
        y = -y;
        const qreal end = std::min<qreal>(right, x + waveHalfPeriod);
        wave.quadTo((x + end) / 2, middle + 2 * y * (end - x) / waveHalfPeriod, end, middle);
    }
    QPainter painter(&edit);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(Qt::red), 1));
    painter.drawPath(wave);
}

} // namespace talvinor::app
