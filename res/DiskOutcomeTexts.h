// The line for each refusal of a driver inside a disk image, one source for the dialog and
// the command line.
#pragma once

#include <optional>
#include <string_view>

#include "OutcomeTexts.h"
#include "disk/DiskOutcome.h"

namespace morvex::res {

// The line for `outcome`; nothing for success. A switch with no default, as in OutcomeTexts.h.
inline std::optional<std::string_view> MessageFor(disk::DiskOutcome outcome) {
    using disk::DiskOutcome;
    // Every enumerator has its own case, and each case returns, so none falls through. Most
    // refusals close with what the user can do next: convert the image, name the volume, unmount,
    // or check the volume.
    switch (outcome) {
        case DiskOutcome::ok:
            return std::nullopt;
        case DiskOutcome::imageUnreadable:
            return "Can not read the disk image.";
        case DiskOutcome::imageNotWritable:
            return "Can not open the disk image for writing: it is read-only, or another program "
                   "(an emulator?) holds it.";
        case DiskOutcome::noMemory:
            // This is the driver layer's text, word for word, so running out of memory reads the
            // same whether a driver file or a disk image was being opened.
            return text::kNotEnoughMemory;
        case DiskOutcome::notADiskImage:
            // The three adjacent literals join into one sentence at compile time; the line breaks
            // in the source do not reach the message.
            return "Not a disk image: no VHD footer, CD boot catalogue, partition table or FAT "
                   "boot "
                   "sector found.";
        case DiskOutcome::differencingVhd:
            // The differencing VHD, qcow, VMDK and VDI texts share one piece of advice. IMAGE and
            // NEW.img are words the user replaces with their own file names.
            return "Differencing VHD images are not edited in place: convert it to a raw image "
                   "first (qemu-img convert -O raw IMAGE NEW.img).";
        case DiskOutcome::qcowImage:
            return "qcow and qcow2 images are not edited in place: convert it to a raw image first "
                   "(qemu-img convert -O raw IMAGE NEW.img).";
        case DiskOutcome::vmdkImage:
            return "VMDK images are not edited in place: convert it to a raw image first "
                   "(qemu-img convert -O raw IMAGE NEW.img).";
        case DiskOutcome::vdiImage:
            return "VDI images are not edited in place: convert it to a raw image first "
                   "(qemu-img convert -O raw IMAGE NEW.img).";
        case DiskOutcome::brokenContainer:
            // One outcome covers the damaged container structures of both VHD and CD images, so
            // the text names all of them.
            return "The image's VHD footer, VHD header, block table or CD boot catalogue is "
                   "damaged.";
        case DiskOutcome::unsupportedElTorito:
            return "The CD image's default boot entry emulates no 1.2, 1.44 or 2.88 MB floppy.";
        case DiskOutcome::noSuchVolume:
            return "The disk image has no such volume.";
        case DiskOutcome::overlappingVolume:
            return "The volume overlaps a partition table or another volume; the partition table "
                   "is damaged.";
        case DiskOutcome::noFatVolume:
            return "The volume holds no FAT file system.";
        case DiskOutcome::brokenFileSystem:
            return "The volume's FAT file system is damaged (boot sector, FAT or a folder); check "
                   "it with fsck.fat or SCANDISK.";
        case DiskOutcome::fileNotFound:
            return "The file is not in the disk image.";
        case DiskOutcome::fileOnSeveralVolumes:
            // Given when a path is found on more than one volume and no volume was named (Locate
            // takes the volume as an optional); naming the volume settles it.
            return "The file is on more than one volume of the disk image; name the volume.";
        case DiskOutcome::notAFile:
            return "The path names a folder, not a file.";
        case DiskOutcome::cannotCreate:
            // Writing to a path inside an image that does not exist yet ends here, since only
            // existing files are rewritten in place.
            return "Files inside a disk image are changed in place, never created.";
        case DiskOutcome::readOnlyFile:
            return "The file is marked read-only inside the disk image.";
        // Each of the chain outcomes names the one check the file's cluster chain failed, then
        // points to the same two repair tools.
        case DiskOutcome::chainLoops:
            return "The file's cluster chain loops; check the volume with fsck.fat or SCANDISK.";
        case DiskOutcome::chainOutOfRange:
            return "The file's cluster chain leaves the volume's clusters; check the volume with "
                   "fsck.fat or SCANDISK.";
        case DiskOutcome::chainFreeCluster:
            return "The file's cluster chain reaches a free cluster; check the volume with "
                   "fsck.fat or SCANDISK.";
        case DiskOutcome::chainBadCluster:
            return "The file's cluster chain reaches a cluster marked bad; check the volume with "
                   "fsck.fat or SCANDISK.";
        case DiskOutcome::chainTooShort:
            return "The file's cluster chain is shorter than its size needs; check the volume with "
                   "fsck.fat or SCANDISK.";
        case DiskOutcome::chainTooLong:
            return "The file's cluster chain is longer than its size needs; check the volume with "
                   "fsck.fat or SCANDISK.";
        // Reported when the file's clusters are also claimed by another file or folder.
        case DiskOutcome::crossLinked:
            return "The file shares clusters with another file or folder (cross-linked); check "
                   "the volume with fsck.fat or SCANDISK.";
        case DiskOutcome::fatCopiesDiffer:
            return "The volume's FAT copies differ; check the volume with fsck.fat or SCANDISK.";
        // The unclean-shutdown, hard-error and in-use texts are kept apart, so the user learns
        // which flag the volume carries. Only the in-use text suggests unmounting.
        case DiskOutcome::notCleanlyUnmounted:
            return "The volume was not shut down cleanly (is a system running from it?); check it "
                   "with fsck.fat or SCANDISK.";
        case DiskOutcome::hardErrors:
            return "The volume recorded disk errors; check it with fsck.fat or SCANDISK.";
        case DiskOutcome::volumeDirty:
            return "The volume is marked in use: it is mounted, or was not unmounted cleanly; "
                   "unmount it, or check it with fsck.fat.";
        case DiskOutcome::unallocatedSectors:
            // A file stored partly in blocks a dynamic VHD never allocated cannot be rewritten in
            // place, so the same raw conversion is offered.
            return "Part of the file lies in sectors the dynamic VHD has not stored; convert it to "
                   "a raw image first (qemu-img convert -O raw IMAGE NEW.img).";
    }
    // Reached only when `outcome` holds a value outside the enumerators, such as one cast from an
    // integer; it falls back to the generic read failure.
    return "Can not read the disk image.";
}

}  // namespace morvex::res
