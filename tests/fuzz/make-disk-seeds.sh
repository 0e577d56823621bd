#!/bin/sh
# Writes the disk target's seeds into tests/fuzz/corpus/disk: small FAT12 images (the fuzz
# sessions take at most 70,000 bytes) made with mkfs.fat, mtools, sfdisk and qemu-img, and a
# dynamic VHD with 4 KiB blocks written by hand (qemu-img makes 2 MiB blocks).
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
