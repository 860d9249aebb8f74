"""Quality of a compressed picture against its source: the source, turned upright by its EXIF
orientation like the output, is brought to the output's pixel size with Lanczos, then both are
compared on luma. Prints "width height SSIM PSNR" of the output (SSIM over 7x7 windows, PSNR in dB).

    score.py <source> <output>
"""
import sys

import numpy as np
from PIL import Image, ImageOps


def luma(image):
    return np.asarray(image.convert("L"), dtype=np.float64)


def box_mean(values, size=7):
    """Mean over every size x size window (valid windows only), from a summed-area table."""
    table = np.pad(values.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
    return (table[size:, size:] - table[:-size, size:] - table[size:, :-size] + table[:-size, :-size]) / size**2


def ssim(a, b):
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    ma, mb = box_mean(a), box_mean(b)
    va = box_mean(a * a) - ma * ma
    vb = box_mean(b * b) - mb * mb
    cov = box_mean(a * b) - ma * mb
    return float(np.mean((2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2))))


def psnr(a, b):
    mse = float(np.mean((a - b) ** 2))
    return float("inf") if mse == 0 else 10 * np.log10(255**2 / mse)


def main(source_path, output_path):
    output = ImageOps.exif_transpose(Image.open(output_path)).convert("RGB")
    source = ImageOps.exif_transpose(Image.open(source_path)).convert("RGB")
    if source.size != output.size:
        source = source.resize(output.size, Image.LANCZOS)
    a, b = luma(source), luma(output)
    print(f"{output.width} {output.height} {ssim(a, b):.4f} {psnr(a, b):.2f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
