/*
 * Hands out images whose pixel buffers are recycled. A picture takes a kept buffer or allocates
 * one, and the cleanup function given to its QImage returns the buffer to the list or frees it.
 * Both ends meet in Shared, which every living picture co-owns, so a picture may outlive the
 * object that made it.
 */
#include "render/picturepixels.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

struct PicturePixels::Shared {
    struct Pixels {
        uchar* bytes;
        size_t size;
    };
    std::mutex mutex;
    std::vector<Pixels> kept;
    size_t keptBytes = 0;
    // Set by the destructor: buffers that come back later are freed, since nobody would empty the
    // list again.
    bool closed = false;
};

// What a picture on kept pixels holds until it goes.
struct PicturePixels::Held {
    std::shared_ptr<Shared> shared;
    uchar* bytes;
    // The buffer's full capacity, which can exceed what the picture uses, so that keptBytes stays
    // right through reuse.
    size_t size;
};

PicturePixels::PicturePixels() : m_shared(std::make_shared<Shared>()) {}

PicturePixels::~PicturePixels() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->closed = true;
    for (const Shared::Pixels& p : m_shared->kept)
        delete[] p.bytes;
    m_shared->kept.clear();
    m_shared->keptBytes = 0;
}

QImage PicturePixels::picture(QSize size) {
    if (size.isEmpty())
        return {};
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    Shared& shared = *m_shared;
    uchar* data = nullptr;
    size_t capacity = 0;
    {
        std::lock_guard lock(shared.mutex);
        // The smallest that fits, and not more than twice the size.
        auto best = shared.kept.end();
        for (auto it = shared.kept.begin(); it != shared.kept.end(); ++it) {
            // A 100 x 100 picture needs 40000 bytes and takes a buffer of 40000 to 80000.
            if (it->size >= bytes && it->size <= 2 * bytes &&
                (best == shared.kept.end() || it->size < best->size))
                best = it;
        }
        if (best != shared.kept.end()) {
            data = best->bytes;
            capacity = best->size;
            shared.keptBytes -= capacity;
            shared.kept.erase(best);
        }
    }
    if (!data) {
        // Room to grow by a quarter: the next size of a drag is a little larger.
        capacity = bytes + bytes / 4;
        data = new (std::nothrow) uchar[capacity];
        if (!data)
            return {};
    }
    auto* held = new Held{m_shared, data, capacity};
    return QImage(
        data, size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            Held* h = static_cast<Held*>(info);
            {
                std::lock_guard lock(h->shared->mutex);
                Shared& s = *h->shared;
                if (!s.closed && s.keptBytes + h->size <= kKeptBytes) {
                    s.kept.push_back({h->bytes, h->size});
                    s.keptBytes += h->size;
                    // The list owns the buffer now, so the delete[] below must find null.
                    h->bytes = nullptr;
                }
            }
            delete[] h->bytes;
            // May drop the last reference to Shared and with it the mutex, so the lock has to be
            // gone by here.
            delete h;
        },
        held);
}

size_t PicturePixels::keptBytes() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->keptBytes;
}
