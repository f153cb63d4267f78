/*
 * Helpers shared by the fuzz targets: a deep copy of the fuzzer's buffer, a locale chosen by an
 * optional first line, a first-line split and an aborting check, plus sanitizer defaults that halt
 * on undefined behaviour.
 */
#include "FuzzSupport.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>

// Undefined behaviour ends the run like a crash, so that libFuzzer keeps the input; the
// scripts may add to these through UBSAN_OPTIONS.
extern "C" const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QByteArray TakeLocaleLine(const QByteArray &input)
{
    // Both LF and CR LF ends are accepted; cutting after the first line feed drops the whole "@de"
    // line.
    if (input.startsWith("@de\n") || input.startsWith("@de\r\n")) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        return input.mid(input.indexOf('\n') + 1);
    }
    // Set on every other input, so a German default left by an earlier input does not carry over.
    QLocale::setDefault(QLocale::c());
    return input;
}

void SplitFirstLine(const QByteArray &input, QByteArray &first, QByteArray &rest)
{
    const qsizetype lf = input.indexOf('\n');
    if (lf < 0) {
        first = input;
        rest.clear();
        return;
    }
    first = input.left(lf);
    if (first.endsWith('\r'))
        first.chop(1);
    rest = input.mid(lf + 1);
}

void FuzzCheck(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
