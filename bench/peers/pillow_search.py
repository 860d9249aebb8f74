"""The size search most web tools run with Pillow: bisect the JPEG quality between 40 and 95 for
the highest one that fits; when even quality 40 is too long, shrink the picture by the square root
of how far off it is (Lanczos) and search again.

    pillow_search.py <input> <output> <limit in bytes>
"""
import io
import math
import sys

from PIL import Image, ImageOps

LOWEST, HIGHEST = 40, 95


def encode(image, quality):
    buffer = io.BytesIO()
    image.save(buffer, "JPEG", quality=quality)
    return buffer.getvalue()


def best_quality(image, limit):
    """(bytes, quality) of the highest fitting quality, or (shortest try, None)."""
    lo, hi, best, shortest = LOWEST, HIGHEST, None, None
    while lo <= hi:
        mid = (lo + hi) // 2
        data = encode(image, mid)
        if len(data) <= limit:
            best, lo = (data, mid), mid + 1
        else:
            shortest, hi = data, mid - 1
    return best if best else (shortest, None)


def main(source, target, limit):
    original = ImageOps.exif_transpose(Image.open(source)).convert("RGB")
    image = original
    while True:
        data, quality = best_quality(image, limit)
        if quality is not None or min(image.size) <= 64:
            break
        scale = 0.95 * math.sqrt(limit / len(data))
        size = (max(1, round(image.width * scale)), max(1, round(image.height * scale)))
        image = original.resize(size, Image.LANCZOS)
    with open(target, "wb") as out:
        out.write(data)
    print(image.width, image.height, quality or 0, len(data))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
