#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// Writes large blocks to an open file on a thread of its own, so that making the next block and
// writing the last one overlap: for a remittance file the two cost about the same. Blocks are
// written in the order they are handed over; a few are kept in flight and their storage is used
// again. A failed write stops all further writing and is told by finish().
class BlockWriter
{
public:
    // fd must stay open until finish() has returned.
    explicit BlockWriter(int fd);
    ~BlockWriter();
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;

    // Hands over the first size bytes of full and gives back storage to fill next, of at least
    // the same size (waits while too many blocks are still being written).
    QByteArray exchange(QByteArray full, qsizetype size);

    // Waits until every block handed over is written; false when a write failed.
    bool finish();

private:
    static constexpr size_t kInFlight = 3;

    void run();

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QByteArray, qsizetype>> m_full;
    std::vector<QByteArray> m_free;
    size_t m_made = 0; // blocks of storage in use, full or free
    bool m_closing = false;
    bool m_failed = false;
    bool m_writing = false;
    std::thread m_thread;
};

} // namespace quorvel
