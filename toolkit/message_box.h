#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QFontMetrics;

namespace tembrel {

class Application;

// The message box every request and failure goes through: no icon, one "OK" that is both the
// default and the escape button, the application title as caption, the text wrapped to at
// most half the screen's width (see wrapLines), centred on the screen. Modal; pending events
// are still dispatched while it is open. Returns at once without showing once an end has been
// asked for, and closes by itself when an end is asked while it is open.
void showMessage(Application& application, const QString& text);

// The box for an error that escaped a handler: critical icon, the application title, the
// text with a full stop added when its last byte is above '.'. It closes by itself on an end
// request like the message box, so that a requested end is never held up.
void showErrorBox(Application& application, const std::string& text);

// The lines the message box shows a text in at a width: broken at blanks and at the text's
// own line breaks; a word wider than the width starts a line of its own and is broken
// between characters where each line is full, so that the whole text shows.
QStringList wrapLines(const QString& text, const QFontMetrics& metrics, int width);

// The text the error box shows for an error's text.
std::string errorBoxText(const std::string& text);

}  // namespace tembrel
