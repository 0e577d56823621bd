// Loading, searching, patching and the verified save of the driver image.
#include "image/DriverImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace morvex {
namespace {

std::unique_ptr<std::uint8_t[]> AllocateFromHeap(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

}  // namespace

DriverImage::DriverImage(FileSystem& files, BufferAllocator allocate)
    : m_files(files), m_allocate(allocate ? std::move(allocate) : AllocateFromHeap) {}

BufferOutcome DriverImage::AllocateBuffer() {
    if (m_pBuffer == nullptr) {
        m_pBuffer = m_allocate(kImageBufferSize);
        if (m_pBuffer == nullptr) {
            return BufferOutcome::noMemory;
        }
        // The copy of the table never needs more than the image, so loads allocate nothing.
        try {
            m_fileTable.reserve(kImageBufferSize);
        } catch (const std::bad_alloc&) {
            m_pBuffer.reset();
            return BufferOutcome::noMemory;
        }
    }
    return BufferOutcome::ready;
}

std::span<const std::uint8_t> DriverImage::Bytes() const {
    if (m_pBuffer == nullptr) {
        return {};
    }
    return {m_pBuffer.get(), static_cast<std::size_t>(m_nLength)};
}

LoadOutcome DriverImage::Load(const std::string& path) {
    if (m_pBuffer == nullptr) {
        return LoadOutcome::readFailed;
    }
    auto file = m_files.Open(path, OpenMode::readExisting);
    if (file == nullptr) {
        return LoadOutcome::readFailed;
    }
    // The read overwrites the buffer, whatever its outcome: earlier writes are gone with it.
    m_writes.clear();
    const auto got = ReadFully(*file, 0, {m_pBuffer.get(), kImageBufferSize});
    if (!got) {
        file->Close();
        return LoadOutcome::readFailed;
    }
    if (!file->Close()) {
        // The read itself went through: its length stands, the table offset does not move.
        m_nLength = static_cast<std::int32_t>(*got);
        return LoadOutcome::readFailed;
    }
    m_nLength = static_cast<std::int32_t>(*got);
    return LocateTable();
}

LoadOutcome DriverImage::LoadFrom(FileHandle& file) {
    if (m_pBuffer == nullptr) {
        return LoadOutcome::readFailed;
    }
    m_writes.clear();
    const auto got = ReadFully(file, 0, {m_pBuffer.get(), kImageBufferSize});
    if (!got) {
        return LoadOutcome::readFailed;
    }
    m_nLength = static_cast<std::int32_t>(*got);
    return LocateTable();
}

LoadOutcome DriverImage::LocateTable() {
    m_nTableOffset = FindTableMarker(Bytes());
    if (m_nTableOffset != 0 &&
        !IsTableConsistent(Bytes(), static_cast<std::size_t>(m_nTableOffset))) {
        m_nTableOffset = 0;
    }
    KeepTableAsInTheFile();
    return m_nTableOffset != 0 ? LoadOutcome::loaded : LoadOutcome::noTable;
}

void DriverImage::KeepTableAsInTheFile() {
    m_fileTable.clear();
    if (m_nTableOffset == 0) {
        return;
    }
    const auto bytes = Bytes();
    const std::size_t begin = static_cast<std::size_t>(m_nTableOffset);
    const std::size_t slots = static_cast<std::size_t>(std::max(0, GetCapacity()));
    const std::size_t end = std::min(bytes.size(), begin + kEntryHeaderSize + kEntrySize * slots);
    m_fileTable.assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

bool DriverImage::FileIsAsLoaded(FileHandle& file) const {
    const auto image = Bytes();
    const std::size_t tableBegin = static_cast<std::size_t>(m_nTableOffset);
    const std::size_t tableEnd = tableBegin + m_fileTable.size();
    // Outside the table the buffer still holds the bytes read; inside it, the kept copy does.
    // Compared a stretch at a time, which is memcmp, not a call per byte.
    const auto asLoaded = [&](std::size_t begin, std::size_t end, const std::uint8_t* got) {
        while (begin < end) {
            const bool inTable = begin >= tableBegin && begin < tableEnd;
            const std::size_t stop = std::min(end, inTable              ? tableEnd
                                                   : begin < tableBegin ? tableBegin
                                                                        : end);
            const std::uint8_t* const want =
                inTable ? m_fileTable.data() + (begin - tableBegin) : image.data() + begin;
            if (!std::equal(want, want + (stop - begin), got)) {
                return false;
            }
            got += stop - begin;
            begin = stop;
        }
        return true;
    };
    std::array<std::uint8_t, 4096> chunk;
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t want = std::min(chunk.size(), image.size() - done);
        const auto got = ReadFully(file, done, {chunk.data(), want});
        if (!got || *got != want || !asLoaded(done, done + want, chunk.data())) {
            return false;
        }
        done += want;
    }
    return true;
}

EntryTable DriverImage::Header() const {
    if (!IsLoaded()) {
        return {};
    }
    return ReadEntryTable(Bytes(), static_cast<std::size_t>(m_nTableOffset));
}

DeviceEntry DriverImage::GetEntry(int slot) const {
    if (!IsLoaded() || slot < 0) {
        return DeviceEntry{};
    }
    return ReadDeviceEntry(Bytes(), SlotOffset(static_cast<std::size_t>(m_nTableOffset), slot));
}

bool DriverImage::IsWritableSlot(int slot) const {
    if (!IsLoaded() || !IsTableConsistent(Bytes(), static_cast<std::size_t>(m_nTableOffset))) {
        return false;
    }
    return slot >= 0 && slot < GetCapacity();
}

bool DriverImage::SetEntry(int slot, std::uint16_t vid, std::uint16_t pid, std::uint8_t code) {
    if (!IsWritableSlot(slot)) {
        return false;
    }
    const ByteRange range = SlotWriteRange(static_cast<std::size_t>(m_nTableOffset), slot);
    std::uint8_t* const at = m_pBuffer.get() + range.offset;
    WriteU16LE(std::span<std::uint8_t, 2>(at + kVidOffset, 2), vid);
    WriteU16LE(std::span<std::uint8_t, 2>(at + kPidOffset, 2), pid);
    at[kCodeOffset] = code;
    Record({ImageWrite::Field::slot, slot, range});
    return true;
}

bool DriverImage::IncrementCount() {
    if (!IsLoaded() || !IsTableConsistent(Bytes(), static_cast<std::size_t>(m_nTableOffset))) {
        return false;
    }
    const EntryTable header = Header();
    if (header.count >= header.capacity) {
        return false;
    }
    const ByteRange range = CountRange(static_cast<std::size_t>(m_nTableOffset));
    WriteU16LE(std::span<std::uint8_t, 2>(m_pBuffer.get() + range.offset, 2),
               static_cast<std::uint16_t>(header.count + 1));
    Record({ImageWrite::Field::count, -1, range});
    return true;
}

void DriverImage::Record(const ImageWrite& write) {
    if (std::find(m_writes.begin(), m_writes.end(), write) == m_writes.end()) {
        m_writes.push_back(write);
    }
}

SaveOutcome DriverImage::Save(const std::string& path) {
    if (m_pBuffer == nullptr) {
        return SaveOutcome::writeFailed;
    }
    auto file = m_files.Open(path, OpenMode::readWriteExisting);
    if (file == nullptr) {
        return SaveOutcome::writeFailed;
    }
    // The file was closed since the load: another program may have changed it meanwhile.
    if (!FileIsAsLoaded(*file)) {
        file->Close();
        return SaveOutcome::writeFailed;
    }
    const SaveOutcome outcome = SaveTo(*file);
    const bool closed = file->Close();
    return (outcome == SaveOutcome::saved && closed) ? SaveOutcome::saved
                                                     : SaveOutcome::writeFailed;
}

bool DriverImage::WriteChanged(FileHandle& file, ByteRange range) const {
    const std::size_t tableBegin = static_cast<std::size_t>(m_nTableOffset);
    const std::uint8_t* const wanted = m_pBuffer.get() + range.offset;
    // Bytes the file already holds are left alone: on flash media every write puts a whole
    // erase block at risk.
    if (range.offset >= tableBegin &&
        range.offset + range.size <= tableBegin + m_fileTable.size() &&
        std::equal(wanted, wanted + range.size,
                   m_fileTable.begin() + static_cast<std::ptrdiff_t>(range.offset - tableBegin))) {
        return true;
    }
    return WriteFully(file, range.offset, {wanted, range.size});
}

SaveOutcome DriverImage::SaveTo(FileHandle& file) {
    if (m_pBuffer == nullptr) {
        return SaveOutcome::writeFailed;
    }
    // The slots first and durable, then the count: a power cut in between leaves new entries
    // uncounted, never a count that takes in an entry whose bytes never arrived.
    for (const ImageWrite& write : m_writes) {
        if (write.field == ImageWrite::Field::slot && !WriteChanged(file, write.bytes)) {
            return SaveOutcome::writeFailed;
        }
    }
    if (!file.Sync()) {
        return SaveOutcome::writeFailed;
    }
    for (const ImageWrite& write : m_writes) {
        if (write.field != ImageWrite::Field::count) {
            continue;
        }
        // A count across a sector boundary is written low byte first, each part made durable
        // on its own. The count only grows, so the half-written value (the new low byte under
        // the old high byte) is below the new count: it may count fewer entries, never one
        // that is not complete. Written together, the two sectors could land the other way
        // round and count slots that were never filled.
        const std::size_t low = write.bytes.offset;
        const bool straddles = low / kSectorSize != (low + 1) / kSectorSize;
        const ByteRange parts[] = {{low, straddles ? 1u : 2u}, {low + 1, straddles ? 1u : 0u}};
        for (const ByteRange part : parts) {
            if (part.size != 0 && (!WriteChanged(file, part) || !file.Sync())) {
                return SaveOutcome::writeFailed;
            }
        }
    }
    // Read the whole image back: a save is only reported once the file holds what we meant.
    const auto image = Bytes();
    std::array<std::uint8_t, 4096> chunk;
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t want = std::min(chunk.size(), image.size() - done);
        const auto got = ReadFully(file, done, {chunk.data(), want});
        if (!got || *got != want ||
            !std::equal(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(want),
                        image.begin() + static_cast<std::ptrdiff_t>(done))) {
            return SaveOutcome::writeFailed;
        }
        done += want;
    }
    KeepTableAsInTheFile();
    return SaveOutcome::saved;
}

}  // namespace morvex
