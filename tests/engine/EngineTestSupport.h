#pragma once

#include "core/Logging.h"
#include "core/SharedState.h"
#include "core/UserFunctions.h"
#include "engine/UserVariables.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

// The two pinned locales of the engine tests: one with a decimal point, one with a decimal
// comma (and a point as group separator).
inline QLocale TestLocale(const std::string &name)
{
    return name == "de_DE" ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
}

// Runs each test under both locales, with an empty variable store, no user functions and the
// default fixed texts.
class EngineLocaleTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(TestLocale(GetParam()));
        ClearUserVariables();
        PublishUserFunctions({});
        PublishTextStrings(TTextStrings{});
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        ClearUserVariables();
        PublishUserFunctions({});
        PublishTextStrings(TTextStrings{});
    }

public:
    bool Comma() const { return GetParam() == "de_DE"; }
    // A number text written with "." as decimal point and "," as group separator, in the
    // current locale's form.
    QString Num(const char *text) const
    {
        QString s = QString::fromUtf8(text);
        if (!Comma())
            return s;
        for (QChar &c : s) {
            if (c == QLatin1Char('.'))
                c = QLatin1Char(',');
            else if (c == QLatin1Char(','))
                c = QLatin1Char('.');
        }
        return s;
    }
};

#define ENGINE_LOCALES(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Locales, Suite, ::testing::Values(std::string("C"), std::string("de_DE")), \
                             [](const ::testing::TestParamInfo<std::string> &i) { return i.param == "C" ? std::string("C") : std::string("de_DE"); })

// Captures the log in a temporary file for the life of the object.
class TLogCapture
{
public:
    TLogCapture()
    {
        ResetLoggingForTests();
        SetLogFileName(m_dir.filePath(QStringLiteral("orvane.log")));
        SetLogLevels(QStringLiteral("debug error info data warn user"));
        WriteLogBanner();
    }
    ~TLogCapture() { ResetLoggingForTests(); }
    QString Text() const { return FromUtf16Le(ReadFileBytes(m_dir.filePath(QStringLiteral("orvane.log")))); }

private:
    QTemporaryDir m_dir;
};
