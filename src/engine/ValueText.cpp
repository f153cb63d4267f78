/*
 * Turns a Variant into the text the templates show, with the format chosen by the variant's type.
 * Any type without a case of its own falls out of the switch and is written as a decimal integer.
 */
#include "engine/ValueText.h"

#include "core/DateTime.h"
#include "engine/NumberText.h"

QString ValueToText(const Variant &value, const QLocale &locale)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        return {};
    case VarType::String:
        return value.stringRef();
    case VarType::Single:
        return FormatFloatGeneral(value.toDouble(nullptr, locale), 7, locale);
    case VarType::Double:
        return FormatFloatGeneral(value.toDouble(nullptr, locale), 15, locale);
    case VarType::Currency:
        return FormatCurrency(value.currencyScaled(), locale);
    case VarType::Boolean:
        return value.toBool(nullptr, locale) ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Date: {
        // The variant's numeric value goes through QDateTimeFromDateTime, and the date and time
        // parts are joined by one space.
        const QDateTime dt = QDateTimeFromDateTime(value.toDouble(nullptr, locale));
        return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ')
               + locale.toString(dt.time(), LongTimeFormat(locale));
    }
    default:
        break;
    }
    // Signed types are read as 64-bit signed. All others are read as unsigned, so a large unsigned
    // value never shows as negative.
    if (value.isSigned())
        return QString::number(value.toInt64(nullptr, locale));
    return QString::number(value.toUInt64(nullptr, locale));
}
