#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QtGlobal>

// Type codes of the value kinds. The numbers are part of the raw-data document, which prints
// them, so they never change.
enum class VarType : quint16 {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    Boolean = 11,
    Int8 = 16,
    UInt8 = 17,
    UInt16 = 18,
    UInt32 = 19,
    Int64 = 20,
    UInt64 = 21,
    String = 258,
};

// A tagged value: raw values of providers and option values. Strings are implicitly shared,
// so copying a Variant is cheap and never lets a change show in the original.
class Variant
{
public:
    Variant() = default;
    Variant(const QString &s) : m_type(VarType::String), m_str(s) {}
    Variant(const char *s) : m_type(VarType::String), m_str(QString::fromUtf8(s)) {}
    Variant(bool b) : m_type(VarType::Boolean) { m_v.b = b; }
    Variant(qint8 v) : m_type(VarType::Int8) { m_v.i = v; }
    Variant(quint8 v) : m_type(VarType::UInt8) { m_v.u = v; }
    Variant(qint16 v) : m_type(VarType::Int16) { m_v.i = v; }
    Variant(quint16 v) : m_type(VarType::UInt16) { m_v.u = v; }
    Variant(qint32 v) : m_type(VarType::Int32) { m_v.i = v; }
    Variant(quint32 v) : m_type(VarType::UInt32) { m_v.u = v; }
    Variant(long v) : m_type(VarType::Int64) { m_v.i = v; }
    Variant(unsigned long v) : m_type(VarType::UInt64) { m_v.u = v; }
    Variant(long long v) : m_type(VarType::Int64) { m_v.i = v; }
    Variant(unsigned long long v) : m_type(VarType::UInt64) { m_v.u = v; }
    Variant(float v) : m_type(VarType::Single) { m_v.f = v; }
    Variant(double v) : m_type(VarType::Double) { m_v.d = v; }

    static Variant null();
    // Currency: a fixed-point number with four decimals, given as value * 10000.
    static Variant fromCurrencyScaled(qint64 scaled);
    static Variant fromCurrency(double value);
    // Date-time: days since 1899-12-30, the fraction being the time of day.
    static Variant fromDateTime(double days);

    VarType type() const { return m_type; }
    quint16 typeCode() const { return quint16(m_type); }
    bool isEmpty() const { return m_type == VarType::Empty; }
    bool isNull() const { return m_type == VarType::Null; }
    // Empty or null: the values shown with the "null-result" text.
    bool isEmptyOrNull() const { return m_type == VarType::Empty || m_type == VarType::Null; }
    bool isString() const { return m_type == VarType::String; }
    bool isBool() const { return m_type == VarType::Boolean; }
    bool isDate() const { return m_type == VarType::Date; }
    bool isInteger() const;
    bool isFloat() const; // single, double, currency
    bool isSigned() const;

    // Raw accessors (no conversion).
    const QString &stringRef() const { return m_str; }
    qint64 currencyScaled() const { return m_v.i; }

    // Conversions used by the engine. Text converts with the locale's rules: its decimal
    // separator, no group separators; *ok reports whether the conversion made sense. Doubles
    // become integers rounded half to even, and only when the result fits.
    double toDouble(bool *ok = nullptr, const QLocale &locale = QLocale::system()) const;
    qint64 toInt64(bool *ok = nullptr, const QLocale &locale = QLocale::system()) const;
    quint64 toUInt64(bool *ok = nullptr, const QLocale &locale = QLocale::system()) const;
    int toInt(bool *ok = nullptr, const QLocale &locale = QLocale::system()) const;
    // "true"/"false" in any letter case, or a number where 0 is false.
    bool toBool(bool *ok = nullptr, const QLocale &locale = QLocale::system()) const;
    // The general value-to-text conversion: integers plainly, floating point with up to 15
    // significant digits and the locale's decimal separator, booleans "True"/"False", dates
    // as short date plus time, empty and null as empty text.
    QString toString(const QLocale &locale = QLocale::system()) const;

    // Same kind and same value (strings compare exactly).
    bool operator==(const Variant &o) const;
    bool operator!=(const Variant &o) const { return !(*this == o); }

private:
    VarType m_type = VarType::Empty;
    union {
        qint64 i;
        quint64 u;
        double d;
        float f;
        bool b;
    } m_v{0};
    QString m_str;
};

using TVarArray = QList<Variant>;
using TDataArray = QList<TVarArray>;

// Parses a number with the locale's rules; used by Variant and by option readers.
double ParseLocaleDouble(const QString &text, bool *ok, const QLocale &locale = QLocale::system());

// A whole double as a 64-bit integer. False, with *out unchanged, for NaN, infinities and
// values outside -2^63 .. 2^63-1 (converting those would be undefined).
bool WholeDoubleToInt64(double whole, qint64 *out);
