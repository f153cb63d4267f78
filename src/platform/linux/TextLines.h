#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstring>
#include <iterator>

// The lines of a text, as views into it, without their line ends ('\n'):
//     for (QByteArrayView line : TTextLines(text)) ...
// Nothing is copied. A last line without a line end counts; the empty rest after a final line
// end does not, so "a\nb\n" holds two lines and an empty text none.
class TTextLines
{
public:
    explicit TTextLines(QByteArrayView text) : m_text(text) {}

    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QByteArrayView;
        using difference_type = std::ptrdiff_t;
        using pointer = const QByteArrayView *;
        using reference = const QByteArrayView &;

        iterator() = default;
        reference operator*() const { return m_line; }
        pointer operator->() const { return &m_line; }
        iterator &operator++()
        {
            const char *next = m_line.data() + m_line.size();
            Find(next < m_end ? next + 1 : next); // past the line end
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator &o) const { return m_line.data() == o.m_line.data(); }

    private:
        friend class TTextLines;
        iterator(const char *at, const char *end) : m_end(end) { Find(at); }
        void Find(const char *at)
        {
            if (!at || at >= m_end) {
                m_line = QByteArrayView();
                return;
            }
            const char *eol = static_cast<const char *>(std::memchr(at, '\n', size_t(m_end - at)));
            m_line = QByteArrayView(at, (eol ? eol : m_end) - at);
        }

        const char *m_end = nullptr;
        QByteArrayView m_line; // a null view at the end
    };

    iterator begin() const { return iterator(m_text.data(), m_text.data() + m_text.size()); }
    iterator end() const { return iterator(); }

private:
    QByteArrayView m_text;
};

// Splits a "key: value" line (meminfo, status, cpuinfo; separator ':') or a "key value" line
// (vmstat; separator ' ') at the first separator, and takes the spaces, tabs and carriage returns
// around the key and the value away. False when the line holds no separator.
inline bool SplitKeyValue(QByteArrayView line, char separator, QByteArrayView &key, QByteArrayView &value)
{
    const char *begin = line.data();
    const char *end = begin + line.size();
    const char *at = begin ? static_cast<const char *>(std::memchr(begin, separator, size_t(line.size()))) : nullptr;
    if (!at)
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const char *keyEnd = at;
    while (begin < keyEnd && blank(*begin))
        ++begin;
    while (keyEnd > begin && blank(keyEnd[-1]))
        --keyEnd;
    const char *valueBegin = at + 1;
    while (valueBegin < end && blank(*valueBegin))
        ++valueBegin;
    while (end > valueBegin && blank(end[-1]))
        --end;
    key = QByteArrayView(begin, keyEnd - begin);
    value = QByteArrayView(valueBegin, end - valueBegin);
    return true;
}

// The unsigned decimal number at the start of a text, after blanks: "  16384 kB" gives 16384.
// False when no digit is there.
inline bool LeadingNumber(QByteArrayView text, quint64 &value)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p == end || *p < '0' || *p > '9')
        return false;
    quint64 v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + quint64(*p - '0');
    value = v;
    return true;
}
