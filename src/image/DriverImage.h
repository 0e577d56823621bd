// DriverImage: the in-memory copy of a driver file's first 64 KiB, the table found in it,
// and the verified write back over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/EntryTable.h"
#include "image/FileSystem.h"

namespace morvex {

enum class BufferOutcome { ready, noMemory };
enum class LoadOutcome { loaded, readFailed, noTable };
enum class SaveOutcome { saved, writeFailed };

// The unit a medium writes whole or not at all: what a power cut can leave half-written is a
// run of bytes across a boundary of these.
inline constexpr std::size_t kSectorSize = 512;

// A field of the table that an edit wrote, and the bytes it occupies in the image.
struct ImageWrite {
    enum class Field { slot, count };
    Field field = Field::slot;
    int slot = -1;  // for Field::slot
    ByteRange bytes;

    bool operator==(const ImageWrite&) const = default;
};

class DriverImage {
  public:
    using BufferAllocator = std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)>;

    // `allocate` stands in for the heap in tests; it returns null when memory runs out.
    explicit DriverImage(FileSystem& files = SystemFileSystem(), BufferAllocator allocate = {});

    DriverImage(const DriverImage&) = delete;
    DriverImage& operator=(const DriverImage&) = delete;

    // Obtains the 64 KiB buffer once; later calls keep it (and its contents).
    BufferOutcome AllocateBuffer();

    // Reads up to 64 KiB of an existing file under an exclusive lock and finds the first
    // marker. A failed read keeps m_nTableOffset, and m_nLength too unless only the close
    // failed. A table whose header does not fit the bytes read is refused as noTable.
    LoadOutcome Load(const std::string& path);
    // The same on a file the caller has opened (and holds locked) for the whole edit.
    LoadOutcome LoadFrom(FileHandle& file);

    bool IsLoaded() const { return m_pBuffer != nullptr && m_nTableOffset != 0; }

    int GetCapacity() const { return Header().capacity; }
    int GetCount() const { return Header().count; }

    // Slot `slot` as stored; bytes outside the bytes read count as zero, so the slot after
    // a full table reads safely.
    DeviceEntry GetEntry(int slot) const;

    // Writes bytes 0-4 of slot `slot` (bytes 5-7 stay). Refused (false, nothing written)
    // unless the image is loaded and the slot is one of 0 ... capacity-1.
    bool SetEntry(int slot, std::uint16_t vid, std::uint16_t pid, std::uint8_t code);

    // Adds one to the stored count. Refused unless loaded and count < capacity.
    bool IncrementCount();

    // The fields SetEntry and IncrementCount have written since the last read into the buffer, each
    // once, in the order first written: what a save would change, without knowing the layout.
    std::span<const ImageWrite> WritesSinceLoad() const { return m_writes; }

    // Opens the existing file and, under its lock, first reads it back: unless it still holds
    // at least the bytes that were read, the same bytes outside the table and the table as it
    // was loaded (or last saved), nothing is written and the outcome is writeFailed: the file
    // was changed meanwhile, and writing over it would mix two drivers. Then as SaveTo.
    SaveOutcome Save(const std::string& path);
    // Writes what changed since the load over a file the caller opened for writing and has
    // held since LoadFrom (so no check is needed), in an order a power cut cannot break: the
    // changed slots (five bytes each), sync, then the count, sync. Bytes the file already
    // holds are not written. Then reads the first m_nLength bytes back and compares. Anything
    // short of a verified write is writeFailed. The caller closes the file.
    SaveOutcome SaveTo(FileHandle& file);

    int GetLength() const { return m_nLength; }
    int GetTableOffset() const { return m_nTableOffset; }

    // The bytes read (empty before the first load).
    std::span<const std::uint8_t> Bytes() const;

  private:
    LoadOutcome LocateTable();
    void KeepTableAsInTheFile();
    bool FileIsAsLoaded(FileHandle& file) const;
    EntryTable Header() const;
    bool IsWritableSlot(int slot) const;
    void Record(const ImageWrite& write);
    bool WriteChanged(FileHandle& file, ByteRange range) const;

    FileSystem& m_files;
    BufferAllocator m_allocate;

    std::int32_t m_nTableOffset = 0;  // 0: no table (a marker at byte 0 counts as none)
    std::int32_t m_nLength = 0;       // bytes the last read delivered
    std::unique_ptr<std::uint8_t[]> m_pBuffer;
    // The table's bytes (header and every slot of the capacity) as the file held them at the
    // load or the last save; edits change only these bytes of the buffer. Empty: no table.
    std::vector<std::uint8_t> m_fileTable;
    std::vector<ImageWrite> m_writes;
};

}  // namespace morvex
