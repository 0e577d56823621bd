// What opening a file inside a disk image came to: one value per reason for a refusal.
#pragma once

namespace morvex::disk {

enum class DiskOutcome {
    ok,
    imageUnreadable,       // the image file could not be opened or read
    imageNotWritable,      // the image file could not be opened for writing (mode, lock)
    noMemory,              // a buffer the volume needs could not be had
    notADiskImage,         // no container, partition table or FAT boot sector recognised
    differencingVhd,       // bytes may live in a parent image
    qcowImage,             // qcow or qcow2
    vmdkImage,             // VMware's sparse or descriptor formats
    vdiImage,              // VirtualBox
    brokenContainer,       // a VHD footer, header or block table that does not hold together
    unsupportedElTorito,   // a bootable CD whose default entry emulates no floppy
    noSuchVolume,          // the volume number names none
    overlappingVolume,     // the volume covers a partition table or part of another volume
    noFatVolume,           // the volume holds no FAT file system we can read
    brokenFileSystem,      // the boot sector, a FAT or a folder does not hold together
    fileNotFound,          // no such file on any FAT volume
    fileOnSeveralVolumes,  // the path names a file on more than one volume
    notAFile,              // the path names a folder
    cannotCreate,          // files in an image are changed in place, never created
    readOnlyFile,          // the file's read-only attribute
    chainLoops,
    chainOutOfRange,
    chainFreeCluster,
    chainBadCluster,
    chainTooShort,  // the chain ends before the file's size does
    chainTooLong,   // the chain runs on past the clusters the size needs
    crossLinked,    // another entry or chain shares one of the file's clusters
    fatCopiesDiffer,
    notCleanlyUnmounted,  // FAT entry 1's clean-shutdown bit is cleared
    hardErrors,           // FAT entry 1's no-hard-error bit is cleared
    volumeDirty,          // the boot sector's dirty flag: mounted, or not checked since
    unallocatedSectors,   // part of the file lies in a dynamic VHD's unwritten sectors
};

}  // namespace morvex::disk
