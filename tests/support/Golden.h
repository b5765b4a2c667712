#pragma once

// Reference files for output a person reads whole (a receipt's text, a
// printed list, a report): the test renders the output and compares it with
// the file kept beside the test.
//
// On a mismatch the output is written to `<golden>.fail` beside the reference
// and `diff -u <golden> <golden>.fail` goes into the test's log; a run that
// matches removes a stale `.fail`. When the output changed on purpose, run
// the test once with SUNBULON_UPDATE_GOLDEN=1: it rewrites the reference
// files it compares with (and passes), and the change shows in `git diff`.

#include <QString>

namespace support {

// `name` in the golden folder beside the test's sources (sunbulon_add_test
// tells each test where its sources are).
#ifdef SUNBULON_TEST_SOURCE_DIR
inline QString goldenPath(const QString &name)
{
    return QStringLiteral(SUNBULON_TEST_SOURCE_DIR "/golden/") + name;
}
#endif

// True when `actual` equals the reference file's text (or the reference was
// rewritten because SUNBULON_UPDATE_GOLDEN is set); false, after writing the
// .fail file and logging the diff, otherwise. Use through QVERIFY or
// SUNBULON_COMPARE_GOLDEN.
[[nodiscard]] bool compareToGolden(const QString &actual, const QString &goldenPath);

} // namespace support

// Fails the running test function on a mismatch, at the caller's line.
#define SUNBULON_COMPARE_GOLDEN(actual, goldenPath)                                                          \
    do {                                                                                                     \
        if (!support::compareToGolden((actual), (goldenPath)))                                               \
            QFAIL(qPrintable(QStringLiteral("output differs from %1 (diff above)").arg(goldenPath)));        \
    } while (false)
