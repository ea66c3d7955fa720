"""Builds the disk browser's fixture folder: images of each format, a zip archive with a stored
entry, a deflated entry inside a folder of the archive and a file of no image kind, hidden and
plain folders, a folder named like an archive, mixed-case names and over-long names."""
import os
import shutil
import struct
import sys
import zipfile

root = sys.argv[1]
shutil.rmtree(root, ignore_errors=True)
os.makedirs(root)


def st_image(sides, tracks, sectors):
    total = sides * tracks * sectors
    boot = bytearray(512)
    boot[0x13:0x15] = struct.pack('<H', total)
    boot[0x18:0x1A] = struct.pack('<H', sectors)
    boot[0x1A:0x1C] = struct.pack('<H', sides)
    return bytes(boot) + bytes(512 * (total - 1))


def write(name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as out:
        out.write(data)


single = st_image(1, 80, 9)
write('Game1.ST', single)
write('double.st', st_image(2, 80, 10))
msa = struct.pack('>HHHHH', 0x0E0F, 9, 1, 0, 81) + bytes(600)
write('MIXED.Msa', msa)
dim = bytearray(1024)
dim[0:2] = b'BB'
dim[6:8] = struct.pack('<H', 1)
dim[8:10] = struct.pack('<H', 9)
dim[12:14] = struct.pack('<H', 79)
write('copy.dim', bytes(dim))
write('prot.stx', b'RSY\x00' + bytes(1020))
write('junk.st', bytes(700))
write('raw.fdi', single)
write('notes.fdi', bytes(700))
write('readme.txt', b'text')
write('folder.st/inner.st', single)
write('.hidden/hidden.st', single)
write('sub/inner.msa', msa)
write('x.zip/plain.st', single)
with zipfile.ZipFile(os.path.join(root, 'games.ZIP'), 'w') as archive:
    archive.writestr(zipfile.ZipInfo('A.ST'), single, compress_type=zipfile.ZIP_STORED)
    archive.writestr(zipfile.ZipInfo('GAMES/DISK1.ST'), single, compress_type=zipfile.ZIP_DEFLATED)
    archive.writestr(zipfile.ZipInfo('GAMES/info.txt'), b'text', compress_type=zipfile.ZIP_DEFLATED)
# Names that do not fit: a folder name longer than the tree gives back, and a file whose path
# after a deep folder chain is longer than the selection path holds.
write('n' * 130 + '/a.st', single)
deep = '/'.join(['d' * 100] * 4)
write(deep + '/' + 'f' * 120 + '.st', single)
write(deep + '/short.st', single)
