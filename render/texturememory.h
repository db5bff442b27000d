#pragma once

#include <QString>
#include <QtGlobal>

// The memory that decoded textures may take together, whichever element and renderer holds
// them: each picture within the side limit is fine alone, but three pictures of 8192 x 8192
// held as decoded pixels and as recoloured tiles took 1.6 GB. A texture whose pixels would go
// beyond the total is not painted and is named once in the log.

/// The total for all decoded textures of the program.
inline constexpr qint64 kMaxTextureMemoryBytes = 256LL * 1024 * 1024;

/// A share of the total, held by whoever keeps decoded pixels; given back when it ends.
class TextureMemoryShare {
public:
    TextureMemoryShare() = default;
    ~TextureMemoryShare() { release(); }
    TextureMemoryShare(const TextureMemoryShare&) = delete;
    TextureMemoryShare& operator=(const TextureMemoryShare&) = delete;

    /// Takes `bytes` of the total in place of what this share held. False, and nothing held,
    /// when the others already hold too much for that.
    bool take(qint64 bytes);
    void release();
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
};

/// How much of the total is held now.
qint64 TextureMemoryInUse();

/// The total in force (kMaxTextureMemoryBytes unless a test set another).
qint64 TextureMemoryLimit();

/// Test hook: another total, so that tests need no pictures of hundreds of megabytes; 0 or less
/// goes back to kMaxTextureMemoryBytes.
void SetTextureMemoryLimitForTesting(qint64 bytes);

/// Names a texture left unpainted for want of memory in the log, once per name for the run.
void ReportTextureBeyondMemory(const QString& name, qint64 bytes);
