#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace talvinor::app {
namespace {

const char* const shownChildrenOnly = "talvinorShownChildrenOnly";

// A plain container as Qt describes it, with only the children that are not hidden.
class ShownChildren final : public QAccessibleWidget {
public:
    explicit ShownChildren(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return int(shown().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shown();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(shown().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> shown() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            if (!object->isWidgetType())
                continue;
            auto* child = static_cast<QWidget*>(object);
            if (!child->isWindow() && !child->isHidden())
                children << child;
        }
        return children;
    }
};

QAccessibleInterface* shownChildrenFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType() ||
        !object->property(shownChildrenOnly).toBool())
        return nullptr;
    return new ShownChildren(static_cast<QWidget*>(object));
}

} // namespace

void leaveHiddenOutOfAccessibility(QWidget& container) {
    static const bool installed = [] {
        QAccessible::installFactory(shownChildrenFactory);
        return true;
    }();
    (void)installed;
    container.setProperty(shownChildrenOnly, true);
}

} // namespace talvinor::app
