/*
 * Moves filled buffers from the caller's thread to a background thread that writes them to a file
 * descriptor, and passes their storage back for reuse. exchange queues a full block in m_full and
 * returns storage to fill next. That storage is either newly allocated while fewer than kInFlight
 * exist, or taken from m_free once run has written a block. All shared state is guarded by
 * m_mutex, and every change is signalled on m_changed. finish waits until the queue is empty and
 * no write is in progress; the destructor then sets m_closing so run can return.
 */
#include "BlockWriter.h"

#include <cerrno>
#include <unistd.h>

namespace quorvel {

namespace {

// The whole block or false: writes may be cut short or interrupted by a signal.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write makes no progress, so it counts as failure rather than looping
        // forever.
        if (n == 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

BlockWriter::BlockWriter(int fd) : m_fd(fd), m_thread([this] { run(); }) {}

BlockWriter::~BlockWriter()
{
    // Drains the queue before asking the thread to stop; the result is ignored here.
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

QByteArray BlockWriter::exchange(QByteArray full, qsizetype size)
{
    const qsizetype capacity = full.size();
    std::unique_lock lock(m_mutex);
    if (m_made == 0)
        m_made = 1; // the block handed over now
    m_full.emplace_back(std::move(full), size);
    m_changed.notify_all();
    // Extra storage is allocated only while fewer than kInFlight blocks exist; after that the
    // caller waits for run to return one.
    if (m_free.empty() && m_made < kInFlight) {
        ++m_made;
        lock.unlock();
        QByteArray fresh;
        fresh.resize(capacity);
        return fresh;
    }
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    QByteArray next = std::move(m_free.back());
    m_free.pop_back();
    lock.unlock();
    // A recycled block can be smaller when callers hand over blocks of different sizes.
    if (next.size() < capacity)
        next.resize(capacity);
    return next;
}

bool BlockWriter::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_full.empty() && !m_writing; });
    return !m_failed;
}

void BlockWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || !m_full.empty(); });
        if (m_full.empty())
            return; // closing, and nothing left to write
        auto [block, size] = std::move(m_full.front());
        m_full.pop_front();
        m_writing = true;
        // After a failure, blocks are still dequeued and recycled without being written, so
        // exchange and finish never wait forever.
        const bool skip = m_failed;
        lock.unlock();
        const bool ok = skip || writeAll(m_fd, block.constData(), size);
        lock.lock();
        m_writing = false;
        if (!ok)
            m_failed = true;
        m_free.push_back(std::move(block));
        m_changed.notify_all();
    }
}

} // namespace quorvel
