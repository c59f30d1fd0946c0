/*
 * Lets a screen reader follow the status label. A factory gives the label an accessible object in
 * the status bar role, and that object holds one child, a notice in the notification role.
 * setStatus changes the label first and then reports the child as shown. The notice keeps no copy
 * of the text but reads it from the label when asked, so by then it answers with the new one.
 */
#include "ui/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tembrel {

namespace {

// The announcement inside the status bar: the line's text, as a notification, which no
// object of its own carries. Its showing is what a reader speaks.
class StatusNotice : public QAccessibleInterface {
  public:
    explicit StatusNotice(StatusLine* line) : m_line(line) {}

    bool isValid() const override { return !m_line.isNull(); }
    QObject* object() const override { return nullptr; }
    // windowHandle() is itself null until the top-level window has been given a native window.
    QWindow* window() const override { return m_line ? m_line->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_line ? QAccessible::queryAccessibleInterface(m_line.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && m_line ? m_line->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return m_line ? QRect(m_line->mapToGlobal(QPoint(0, 0)), m_line->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !m_line || !m_line->isVisible();
        return state;
    }

  private:
    // Turns null by itself when the label is destroyed; the methods above test it and then answer
    // with null or empty values instead of reaching a dead widget.
    QPointer<StatusLine> m_line;
};

// The status line as the status bar, named by its text, holding its notice.
class StatusLineAccessible : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::StatusBar),
          m_noticeId(QAccessible::registerAccessibleInterface(new StatusNotice(line))) {}
    // Registering handed the notice to Qt's accessibility cache, which owns it from then on. It
    // has to be deleted through its id, not with delete, so that its cache entry goes too.
    ~StatusLineAccessible() override { QAccessible::deleteAccessibleInterface(m_noticeId); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const StatusLine*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::accessibleInterface(m_noticeId) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child == QAccessible::accessibleInterface(m_noticeId) ? 0 : -1;
    }

  private:
    QAccessible::Id m_noticeId;
};

// Qt passes the class name of the object or of one of its bases, so a match means that the cast
// holds. Null leaves every other object to the remaining factories.
QAccessibleInterface* statusLineAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(StatusLine::staticMetaObject.className())) {
        return new StatusLineAccessible(static_cast<StatusLine*>(object));
    }
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // The static's initializer runs once per process, so the first label installs the factory and
    // later ones find it in place.
    static const bool installed = [] {
        QAccessible::installFactory(&statusLineAccessible);
        return true;
    }();
    static_cast<void>(installed);
}

void StatusLine::setStatus(const QString& text) {
    setText(text);
    adjustSize();
    // Sent as Qt sends its own events, whether or not a reader listens: the platform's bridge
    // passes it on only to one that does.
    if (QAccessibleInterface* line = QAccessible::queryAccessibleInterface(this);
        line != nullptr && line->childCount() == 1) {
        QAccessibleEvent shown(line->child(0), QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

}  // namespace tembrel
