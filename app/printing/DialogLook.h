#pragma once

class QWidget;
class QPalette;

namespace printing {

// The toolkit's own dialogs (print, file) in the application's look: the dark
// palette of its screens, its Arabic font (whose width the buttons are sized
// by, so that "إلغاء" is never cut to "ألغ"), and no mnemonic underlines
// (the catalogues' "&" marks underline a letter in the middle of an Arabic
// word). Applied to a dialog before it is shown.
void applyDialogLook(QWidget *dialog);

// The dark palette itself (tests compare against it).
QPalette dialogPalette();

} // namespace printing
