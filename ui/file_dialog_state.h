#pragma once

namespace tembrel {

// Qt's own file dialog reads its last folder, history and layout from Qt's settings file
// when it is made and writes them back when it is destroyed. The program stores nothing
// between runs, so before a Qt file dialog is made this points Qt's settings at a place
// where no file can be read or made. Within a run the dialog still opens where it was last:
// Qt keeps that in memory, and the file-open dialog is given its last file.
void keepFileDialogStateInMemory();

}  // namespace tembrel
