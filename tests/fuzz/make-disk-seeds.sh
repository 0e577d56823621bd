#!/bin/sh
# Writes the disk target's seeds into tests/fuzz/corpus/disk: small FAT12 images (the fuzz
# sessions take at most 70,000 bytes) made with mkfs.fat, mtools, sfdisk and qemu-img, a
# dynamic VHD with 4 KiB blocks written by hand (qemu-img makes 2 MiB blocks), and larger
# images (FAT16, FAT32, logical partitions, VHDs, a bootable CD) in the target's sparse form:
# only their sectors that are not all zeros.
set -eu
out=$(cd "$(dirname "$0")" && pwd)/corpus/disk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"
mkdir -p "$out"
cd "$work"

# A driver of 6,000 bytes with its table at 1,000, and filler files.
python3 - <<'PY'
d = bytearray((i * 7 + 3) & 0xFF for i in range(6000))
for i in range(len(d)):
    if d[i] == ord('$'):
        d[i] = 0x24 ^ 0x80
t = 1000
d[t:t + 12] = b"$DOSUSBTBL0\0"
d[t + 12:t + 16] = bytes([4, 0, 1, 0])
d[t + 16:t + 48] = bytes([0x11, 0x11, 0x22, 0x22, 1, 0xA5, 0x5A, 0xC3]) + bytes(24)
open("KESTRIN.SYS", "wb").write(d)
for n in range(8):
    open("F%d.DAT" % n, "wb").write(bytes([n]) * 512)
PY

# A 64 KiB floppy: the driver fragmented in a folder, a deleted file, a long name.
mkfs.fat -C -F 12 floppy.img 64 >/dev/null
mmd -i floppy.img ::/DOS
mcopy -i floppy.img F*.DAT ::/
mdel -i floppy.img ::/F1.DAT ::/F3.DAT ::/F5.DAT
mcopy -i floppy.img KESTRIN.SYS ::/DOS/KESTRIN.SYS
mcopy -i floppy.img F0.DAT ::/DOS/LongFileName.txt
cp floppy.img "$out/floppy-fragmented"

# The same volume in a partition at sector 8 of a small disk.
truncate -s 69632 disk.img
printf 'label: dos\nstart=8, size=128, type=1\n' | sfdisk --no-reread --no-tell-kernel -q disk.img
dd if=floppy.img of=disk.img bs=512 seek=8 conv=notrunc status=none
cp disk.img "$out/mbr-primary"

# The floppy as a fixed VHD.
qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on floppy.img fixed.vhd
cp fixed.vhd "$out/vhd-fixed"

# The floppy as a dynamic VHD with 4 KiB blocks, every other block allocated where it holds
# anything but zeros.
python3 - <<'PY'
import struct
raw = open("floppy.img", "rb").read()
block = 4096
blocks = len(raw) // block

def checksum(b):
    return struct.pack(">I", ~sum(b) & 0xFFFFFFFF)

footer = bytearray(512)
footer[0:8] = b"conectix"
struct.pack_into(">IIQI4sI4sQQIII", footer, 8, 2, 0x10000, 512, 0, b"mrvx", 0x10000,
                 b"Wi2k", len(raw), len(raw), 0, 3, 0)
footer[64:68] = checksum(footer)
header = bytearray(1024)
header[0:8] = b"cxsparse"
table_at = 512 + 1024
struct.pack_into(">QQIII", header, 8, 0xFFFFFFFFFFFFFFFF, table_at, 0x10000, blocks, block)
header[36:40] = checksum(header)
table = bytearray(b"\xff" * (((blocks * 4) + 511) // 512 * 512))
data = bytearray()
at = table_at + len(table)
for i in range(blocks):
    chunk = raw[i * block:(i + 1) * block]
    if chunk.count(0) == len(chunk):
        continue
    struct.pack_into(">I", table, i * 4, at // 512)
    data += b"\xff" * 512 + chunk
    at += 512 + block
open("dynamic.vhd", "wb").write(bytes(footer) + header + table + data + footer)
PY
cp dynamic.vhd "$out/vhd-dynamic"

# The sparse form DiskFuzz.cpp reads: "MVXS", the length in sectors and the bytes past them,
# then each run of sectors that holds anything but zeros, as sector, length, bytes.
sparse() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
raw = open(sys.argv[1], "rb").read()
out = bytearray(b"MVXS" + struct.pack("<IH", len(raw) // 512, len(raw) % 512))
sectors = (len(raw) + 511) // 512
run = None
def flush(end):
    global run
    if run is not None:
        for at in range(run, end, 120):
            chunk = raw[at * 512:min(end, at + 120) * 512]
            out.extend(struct.pack("<IH", at, len(chunk)) + chunk)
    run = None
for n in range(sectors + 1):
    blank = n == sectors or raw[n * 512:(n + 1) * 512].count(0) == len(raw[n * 512:(n + 1) * 512])
    if blank:
        flush(n)
    elif run is None:
        run = n
open(sys.argv[2], "wb").write(out)
PY
}

# Fills a volume file: the driver fragmented in /DOS behind deleted files, a long name.
fill() {
    mmd -i "$1" ::/DOS
    mcopy -i "$1" F*.DAT ::/
    mdel -i "$1" ::/F1.DAT ::/F3.DAT ::/F5.DAT
    mcopy -i "$1" KESTRIN.SYS ::/DOS/KESTRIN.SYS
    mcopy -i "$1" F0.DAT ::/DOS/LongFileName.txt
}

# FAT16 with 512-byte clusters in an MBR primary at sector 63.
mkfs.fat -C -F 16 -s 1 fat16.vol 4096 >/dev/null
fill fat16.vol
truncate -s 8M fat16.img
printf 'label: dos\nstart=63, size=8192, type=6\n' | sfdisk --no-reread --no-tell-kernel -q fat16.img
dd if=fat16.vol of=fat16.img bs=512 seek=63 conv=notrunc status=none
sparse fat16.img "$out/sparse-fat16-mbr"

# The same disk as a fixed VHD, and as a dynamic one (qemu-img's 2 MiB blocks).
qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on fat16.img fat16.vhd
sparse fat16.vhd "$out/sparse-fat16-vhd-fixed"
qemu-img convert -f raw -O vpc -o subformat=dynamic fat16.img fat16d.vhd
sparse fat16d.vhd "$out/sparse-fat16-vhd-dynamic"

# FAT32 (the fewest clusters it takes, 512 bytes each) in a logical partition: an extended
# partition at 2048, a FAT16 logical before it, the FAT32 logical second in the EBR chain.
mkfs.fat -C -F 32 -s 1 fat32.vol 34000 >/dev/null
fill fat32.vol
mkfs.fat -C -F 16 -s 1 small.vol 4096 >/dev/null
truncate -s 48M logical.img
printf 'label: dos\nstart=2048, size=94208, type=5\nstart=4096, size=8192, type=6\nstart=14336, size=68000, type=c\n' |
    sfdisk --no-reread --no-tell-kernel -q logical.img
dd if=small.vol of=logical.img bs=512 seek=4096 conv=notrunc status=none
dd if=fat32.vol of=logical.img bs=512 seek=14336 conv=notrunc status=none
sparse logical.img "$out/sparse-fat32-logical"

# A bootable CD whose El Torito entry emulates a 1.44 MB floppy holding the driver.
mkfs.fat -C -F 12 boot.flp 1440 >/dev/null
fill boot.flp
mkdir cd
cp boot.flp cd/
genisoimage -quiet -o cd.iso -b boot.flp cd
sparse cd.iso "$out/sparse-el-torito"
