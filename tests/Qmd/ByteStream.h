#ifndef TESTS_QMD_BYTESTREAM_H
#define TESTS_QMD_BYTESTREAM_H

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

// Bytes read in order, as from a pipe: nothing but the general property-list
// reader reads them (the strict one reads only a buffer).
class ByteStream : public QIODevice
{
public:
    explicit ByteStream(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

#endif
