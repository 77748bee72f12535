#include "platform/gui/letthrough.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/gui/keyboardholder.h"
#include "platform/gui/window.h"

namespace kv {

namespace {
// Lives on the modal dialog's window; when that hides, the windows it let
// through go back to their owners.
class LetThrough : public QObject {
public:
    explicit LetThrough(QWidget* modal) : QObject(modal) {
        setObjectName(QStringLiteral("__LETTHROUGH"));
        modal->installEventFilter(this);
    }
    void add(QWidget* top) { windows_.emplace_back(top); }
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Hide) give_back();
        return false;
    }
    ~LetThrough() override { give_back(); }

private:
    void give_back() {
        for (const QPointer<QWidget>& top : windows_) {
            if (!top || !top->windowHandle()) continue;
            QWidget* owner = top->parentWidget() ? top->parentWidget()->window() : nullptr;
            top->windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
        }
        windows_.clear();
    }
    std::vector<QPointer<QWidget>> windows_;
};
} // namespace

void let_through(WINDOW& modal, WINDOW& modeless) {
    QWidget* d = modal.HANDLE() ? modal.HANDLE()->window() : nullptr;
    QWidget* top = modeless.HANDLE() ? modeless.HANDLE()->window() : nullptr;
    if (!d || !top || d == top || !(d->isModal() || d == gui::quiet_modal()) || !d->isVisible()) return;
    // Qt lets input through a modal window to the windows it is the (transient) parent of.
    d->winId();
    top->winId();
    if (!d->windowHandle() || !top->windowHandle()) return;
    top->windowHandle()->setTransientParent(d->windowHandle());
    auto* keeper = dynamic_cast<LetThrough*>(d->findChild<QObject*>(QStringLiteral("__LETTHROUGH"), Qt::FindDirectChildrenOnly));
    if (!keeper) keeper = new LetThrough(d);
    keeper->add(top);
}

} // namespace kv
