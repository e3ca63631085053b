#!/usr/bin/python3
"""Renders MARROWLIGHT's film strips and slider track into resources/.

Every shape is drawn analytically on a supersampled grid and averaged down,
so edges stay clean at the knobs' on-screen sizes. The light comes from the
upper left; it does not turn with a knob, only the knob's own marks do.

Needs Debian's python3-numpy and python3-pil. Run from anywhere:
    /usr/bin/python3 resources/generate_artwork.py
"""

import math
import os
import sys

import numpy as np
from PIL import Image

OUT_DIR = os.path.dirname(os.path.abspath(__file__))

KNOB_FRAMES = 129
SLIDER_FRAMES = 67
SWEEP_DEGREES = 270.0
START_DEGREES = -135.0       # pointer of frame 0, clockwise from twelve o'clock

LIGHT = np.array([-0.55, -0.83])   # direction towards the light, screen axes (y down)
LIGHT = LIGHT / np.linalg.norm(LIGHT)


# ----------------------------------------------------------------------------
# Small raster toolkit: premultiplied float RGBA layers composited "over".

class Canvas:
    def __init__(self, width, height, ss):
        self.width, self.height, self.ss = width, height, ss
        self.rgb = np.zeros((height * ss, width * ss, 3), np.float32)
        self.alpha = np.zeros((height * ss, width * ss), np.float32)
        # Pixel-centre coordinates in output pixels.
        ys = (np.arange(height * ss, dtype=np.float32) + 0.5) / ss
        xs = (np.arange(width * ss, dtype=np.float32) + 0.5) / ss
        self.x, self.y = np.meshgrid(xs, ys)
        self.aa = 1.0 / ss   # width of one sub-pixel, for edge coverage

    def cover(self, sdf):
        """Coverage of a shape from its signed distance (negative inside), in output pixels."""
        return np.clip(0.5 - sdf / self.aa, 0.0, 1.0)

    def over(self, colour, alpha):
        """Composite a straight-alpha colour (array HxWx3 or 3-tuple) with per-pixel alpha."""
        colour = np.asarray(colour, np.float32)
        if colour.ndim == 1:
            colour = colour.reshape(1, 1, 3)
        a = alpha[..., None]
        self.rgb = colour * a + self.rgb * (1.0 - a)
        self.alpha = alpha + self.alpha * (1.0 - alpha)

    def to_rgba8(self):
        ss = self.ss
        h, w = self.height, self.width
        rgb = self.rgb.reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
        alpha = self.alpha.reshape(h, ss, w, ss).mean(axis=(1, 3))
        straight = np.where(alpha[..., None] > 1e-6, rgb / np.maximum(alpha[..., None], 1e-6), 0.0)
        out = np.empty((h, w, 4), np.uint8)
        out[..., :3] = np.clip(np.round(straight * 255.0), 0, 255).astype(np.uint8)
        out[..., 3] = np.clip(np.round(alpha * 255.0), 0, 255).astype(np.uint8)
        out[out[..., 3] == 0, :3] = 0
        return out


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def grey(v):
    v = np.asarray(v, np.float32)
    return np.stack([v, v, v], axis=-1) if v.ndim else np.array([v, v, v], np.float32)


def tint(v, rgb):
    """A grey level v tinted towards rgb (multiplied)."""
    v = np.asarray(v, np.float32)[..., None]
    return v * np.asarray(rgb, np.float32)


def rounded_box_sdf(x, y, cx, cy, half_w, half_h, radius):
    qx = np.abs(x - cx) - (half_w - radius)
    qy = np.abs(y - cy) - (half_h - radius)
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - radius


def capsule_sdf(px, py, ax, ay, bx, by, radius):
    """Distance to a segment from a to b, minus radius."""
    dx, dy = bx - ax, by - ay
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - ax - t * dx, py - ay - t * dy) - radius


# ----------------------------------------------------------------------------
# Knobs

def render_knob_frame(size, angle_deg, body, ss):
    """One knob frame of size × size pixels, pointer at angle_deg clockwise from twelve."""
    c = Canvas(size, size, ss)
    half = size / 2.0
    u = (c.x - half) / half           # -1 … 1 across the frame, y down
    v = (c.y - half) / half
    px = 1.0 / half                   # one output pixel in normalised units
    r = np.hypot(u, v)
    theta = np.arctan2(v, u)          # screen angle
    phi = math.radians(angle_deg)
    # Screen angle of the pointer direction.
    pointer_screen = math.atan2(-math.cos(phi), math.sin(phi))

    R = body["radius"]                # skirt radius
    F = body["face"]                  # top face radius
    bevel = body["bevel"]             # chamfer between face and skirt

    # Normal-ish shading term: how much a point's outward direction faces the light.
    with np.errstate(invalid="ignore", divide="ignore"):
        nx = np.where(r > 1e-6, u / np.maximum(r, 1e-6), 0.0)
        ny = np.where(r > 1e-6, v / np.maximum(r, 1e-6), 0.0)
    facing = nx * LIGHT[0] + ny * LIGHT[1]

    # 1. Soft drop shadow on the panel, below and a little right of the knob.
    sd = np.hypot(u - 0.02, v - 0.06) - R
    shadow = 0.55 * (1.0 - smoothstep(-0.10, 0.09, sd))
    c.over((0.0, 0.0, 0.0), shadow.astype(np.float32))
    contact = 0.35 * (1.0 - smoothstep(-0.02, 0.03, np.hypot(u, v - 0.02) - R))
    c.over((0.0, 0.0, 0.0), contact.astype(np.float32))

    # 2. Skirt: black, lit from above, with knurls that turn with the knob.
    skirt_cov = c.cover((r - R) / px)
    vertical = np.clip(0.5 - 0.5 * v / R, 0.0, 1.0)   # 1 at the top, 0 at the bottom
    skirt = 0.075 + 0.085 * vertical ** 1.5
    knurl_band = smoothstep(F + bevel + 0.02, F + bevel + 0.07, r)
    ridge_phase = body["knurls"] * (theta - pointer_screen)
    ridge = np.sin(ridge_phase)
    # The ridges' flanks catch the light on the lit side of the knob.
    tangent_light = -np.sin(theta) * LIGHT[0] + np.cos(theta) * LIGHT[1]
    skirt = skirt + knurl_band * (0.05 * ridge * tangent_light + 0.035 * np.abs(np.cos(ridge_phase * 0.5)) - 0.02)
    # Rim: a narrow highlight round the top edge, a dark line all round.
    rim = smoothstep(R - 0.07, R - 0.015, r) * (1.0 - smoothstep(R - 0.015, R, r))
    skirt = skirt + rim * np.clip(facing, 0.0, 1.0) * 0.28
    skirt = skirt * (1.0 - 0.6 * smoothstep(R - 1.5 * px, R, r))
    c.over(grey(np.clip(skirt, 0.0, 1.0)), skirt_cov.astype(np.float32))

    # Skirt index line, continuing the pointer down the side of the knob.
    along = u * math.sin(phi) - v * math.cos(phi)
    across = u * math.cos(phi) + v * math.sin(phi)
    notch_sd = capsule_sdf(along, across, F + bevel + 0.03, 0.0, R - 0.035, 0.0, body["pointer_width"] * 0.42)
    notch = c.cover(notch_sd / px) * skirt_cov
    c.over(grey(0.80), (notch * 0.9).astype(np.float32))

    # 3. Chamfer between skirt and face: bright towards the light, dark away.
    ring_outer = F + bevel
    chamfer_cov = c.cover((r - ring_outer) / px)
    chamfer = 0.30 + 0.34 * facing
    chamfer = chamfer + 0.06 * np.cos(2.0 * (theta + 0.6))
    c.over(grey(np.clip(chamfer, 0.0, 1.0)), chamfer_cov.astype(np.float32))

    # 4. Face: dark satin with the pair of radial highlights of a turned
    #    surface, fixed to the light.
    face_cov = c.cover((r - F) / px)
    base = 0.135 + 0.05 * (0.5 - 0.5 * v / F)
    spot = np.exp(-((u + 0.22 * F) ** 2 + (v + 0.30 * F) ** 2) / (0.35 * F * F))
    aniso = np.cos(2.0 * (theta - math.atan2(LIGHT[1], LIGHT[0]))) ** 2
    face = base + 0.10 * spot + 0.055 * aniso * smoothstep(0.1 * F, 0.9 * F, r)
    # A fine dark line just inside the face edge reads as the machined lip.
    lip = smoothstep(F - 2.5 * px, F - 1.0 * px, r)
    face = face * (1.0 - 0.35 * lip)
    c.over(tint(np.clip(face, 0.0, 1.0), (1.0, 0.985, 0.96)), face_cov.astype(np.float32))

    # 5. Pointer: an inlaid off-white line from near the centre to the face edge.
    pw = body["pointer_width"]
    p0, p1 = body["pointer_from"] * F, F - pw * 0.9
    groove = capsule_sdf(along, across, p0, 0.0, p1, 0.0, pw * 0.5 + 1.2 * px)
    c.over(grey(0.03), (c.cover(groove / px) * face_cov * 0.8).astype(np.float32))
    line = capsule_sdf(along, across, p0, 0.0, p1, 0.0, pw * 0.5)
    c.over(tint(0.95, (1.0, 0.98, 0.93)), (c.cover(line / px) * face_cov).astype(np.float32))

    return c.to_rgba8()


def knob_strip(filename, size, body, ss):
    frames = []
    for i in range(KNOB_FRAMES):
        angle = START_DEGREES + SWEEP_DEGREES * i / (KNOB_FRAMES - 1)
        frames.append(render_knob_frame(size, angle, body, ss))
    save(filename, np.concatenate(frames, axis=0))


BIG_BODY = {"radius": 0.84, "face": 0.61, "bevel": 0.05, "knurls": 40,
            "pointer_width": 0.065, "pointer_from": 0.22}
SMALL_BODY = {"radius": 0.74, "face": 0.53, "bevel": 0.05, "knurls": 28,
              "pointer_width": 0.095, "pointer_from": 0.18}


# ----------------------------------------------------------------------------
# Level slider: a recessed slot with scale marks, and a cap on top of it.

SLIDER_W, SLIDER_H = 24, 166
TRACK_W, TRACK_H = 12, 153
TRACK_X, TRACK_Y = (SLIDER_W - TRACK_W) // 2, (SLIDER_H - TRACK_H) // 2
CAP_W, CAP_H = 20, 28
CAP_TOP_CENTRE, CAP_BOTTOM_CENTRE = 18, 150   # cap centre at the highest and lowest value
CAP_TRAVEL = CAP_BOTTOM_CENTRE - CAP_TOP_CENTRE


def render_track(ss=8):
    c = Canvas(TRACK_W, TRACK_H, ss)
    cx = TRACK_W / 2.0
    slot = rounded_box_sdf(c.x, c.y, cx, TRACK_H / 2.0, 2.0, TRACK_H / 2.0 - 2.0, 2.0)
    # Light lip below and right of the slot: the panel's cut edge.
    lip = rounded_box_sdf(c.x, c.y, cx + 0.5, TRACK_H / 2.0 + 0.8, 2.6, TRACK_H / 2.0 - 1.6, 2.4)
    c.over((1.0, 1.0, 1.0), (c.cover(lip) * 0.55).astype(np.float32))
    # The slot itself, darker where the upper wall shades it.
    depth = np.clip((c.x - (cx - 2.0)) / 4.0, 0.0, 1.0)
    inside = 0.07 + 0.06 * depth
    c.over(grey(inside), c.cover(slot).astype(np.float32))
    # Scale marks beside the slot, one per tenth of the cap's travel.
    for k in range(11):
        y = CAP_TOP_CENTRE - TRACK_Y + CAP_TRAVEL * k / 10.0
        length = 3.2 if k % 5 == 0 else 2.4
        for x0, x1 in ((0.2, 0.2 + length), (TRACK_W - 0.2 - length, TRACK_W - 0.2)):
            mark = rounded_box_sdf(c.x, c.y, (x0 + x1) / 2.0, y, (x1 - x0) / 2.0, 0.55, 0.3)
            c.over(grey(0.22), c.cover(mark).astype(np.float32))
    save("Slide.png", c.to_rgba8())


def render_cap(ss=8):
    """The cap on its own, centred on a canvas of the frame's width and its own height plus shadow room."""
    pad = 6
    c = Canvas(SLIDER_W, CAP_H + 2 * pad, ss)
    cx, cy = SLIDER_W / 2.0, pad + CAP_H / 2.0
    hw, hh = CAP_W / 2.0, CAP_H / 2.0
    # Shadow on the panel.
    sd = rounded_box_sdf(c.x, c.y, cx + 0.6, cy + 2.2, hw, hh, 3.0)
    c.over((0.0, 0.0, 0.0), (0.5 * (1.0 - smoothstep(-1.5, 2.5, sd))).astype(np.float32))
    body = rounded_box_sdf(c.x, c.y, cx, cy, hw, hh, 2.5)
    t = (c.y - (cy - hh)) / CAP_H                # 0 at the cap's top, 1 at its bottom
    # Two grip faces meeting at the middle: the upper one tilted to the light.
    upper = 0.36 - 0.20 * t / 0.5
    lower = 0.10 + 0.08 * (t - 0.5) / 0.5
    shade = np.where(t < 0.5, upper, lower)
    # Grip ridges across each face.
    ridges = 0.035 * np.sin(t * CAP_H * math.pi / 2.0)
    shade = shade + ridges * (np.abs(t - 0.5) > 0.12)
    # Side edges a little darker, the top edge caught by the light.
    side = smoothstep(hw - 2.0, hw, np.abs(c.x - cx))
    shade = shade * (1.0 - 0.35 * side) + 0.25 * (1.0 - smoothstep(0.0, 1.3, c.y - (cy - hh)))
    c.over(grey(np.clip(shade, 0.0, 1.0)), c.cover(body).astype(np.float32))
    # Outline for definition against the panel.
    edge = np.abs(body + 0.35) - 0.35
    c.over(grey(0.04), (c.cover(edge) * 0.7).astype(np.float32))
    # White index line across the middle.
    line = rounded_box_sdf(c.x, c.y, cx, cy, hw - 1.5, 0.9, 0.4)
    c.over(grey(0.97), c.cover(line).astype(np.float32))
    return c.to_rgba8(), pad


def slider_strip():
    cap, pad = render_cap()
    strip = np.zeros((SLIDER_H * SLIDER_FRAMES, SLIDER_W, 4), np.uint8)
    for i in range(SLIDER_FRAMES):
        # Frame 0 is the lowest value: the cap at the bottom, rising 2 pixels a frame.
        centre = CAP_BOTTOM_CENTRE - CAP_TRAVEL * i // (SLIDER_FRAMES - 1)
        top = centre - CAP_H // 2 - pad
        frame = np.zeros((SLIDER_H, SLIDER_W, 4), np.uint8)
        y0, y1 = max(top, 0), min(top + cap.shape[0], SLIDER_H)
        frame[y0:y1] = cap[y0 - top:y1 - top]
        strip[i * SLIDER_H:(i + 1) * SLIDER_H] = frame
    save("Slider-01-Filmstrip.png", strip)


# ----------------------------------------------------------------------------
# Switch: a slide switch in a bezel; on moves the thumb right and lights the slot.

SWITCH_W, SWITCH_H = 64, 33


def render_switch(on, ss=8):
    c = Canvas(SWITCH_W, SWITCH_H, ss)
    cx, cy = SWITCH_W / 2.0, SWITCH_H / 2.0
    # Shadow and bezel.
    sd = rounded_box_sdf(c.x, c.y, cx + 0.5, cy + 1.6, 29.5, 14.0, 14.0)
    c.over((0.0, 0.0, 0.0), (0.45 * (1.0 - smoothstep(-1.5, 2.5, sd))).astype(np.float32))
    bezel = rounded_box_sdf(c.x, c.y, cx, cy, 29.5, 14.0, 14.0)
    tb = (c.y - (cy - 14.0)) / 28.0
    c.over(grey(0.62 - 0.36 * tb), c.cover(bezel).astype(np.float32))
    edge = np.abs(bezel + 0.3) - 0.3
    c.over(grey(0.10), (c.cover(edge) * 0.8).astype(np.float32))
    # Slot.
    slot = rounded_box_sdf(c.x, c.y, cx, cy, 26.0, 10.5, 10.5)
    ts = (c.y - (cy - 10.5)) / 21.0
    if on:
        # Lit amber, brightest along the middle, with a hot core.
        glow = np.exp(-((c.y - cy) / 7.0) ** 2)
        col = np.stack([0.78 + 0.22 * glow, 0.30 + 0.34 * glow, 0.03 + 0.10 * glow], axis=-1)
        inner_shadow = 1.0 - 0.45 * (1.0 - smoothstep(0.0, 0.35, ts))
        col = col * inner_shadow[..., None]
    else:
        col = grey(0.05 + 0.07 * ts)
    c.over(col, c.cover(slot).astype(np.float32))
    if on:
        # Light spilling onto the bezel around the slot.
        halo = np.clip(1.0 - (slot / 3.0), 0.0, 1.0) * (slot > 0)
        c.over((1.0, 0.55, 0.12), (halo * 0.35 * c.cover(bezel)).astype(np.float32))
    # Thumb: a domed metal puck, left when off, right when on.
    tx = cx + (15.5 if on else -15.5)
    d = np.hypot(c.x - tx, c.y - cy)
    tshadow = np.hypot(c.x - tx - 0.5, c.y - cy - 1.3) - 9.3
    c.over((0.0, 0.0, 0.0), (0.55 * (1.0 - smoothstep(-1.0, 1.8, tshadow))).astype(np.float32))
    nx, ny = (c.x - tx) / 9.3, (c.y - cy) / 9.3
    lit = np.clip(nx * LIGHT[0] + ny * LIGHT[1], -1.0, 1.0)
    dome = 0.62 - 0.30 * ny + 0.10 * lit
    spec = np.exp(-((nx + 0.35) ** 2 + (ny + 0.45) ** 2) / 0.06)
    dome = dome + 0.35 * spec
    c.over(tint(np.clip(dome, 0.0, 1.0), (1.0, 1.0, 1.02)), c.cover(d - 9.3).astype(np.float32))
    ring = np.abs(d - 9.0) - 0.3
    c.over(grey(0.18), (c.cover(ring) * 0.8).astype(np.float32))
    # Grip dimple in the thumb's centre.
    dimple = d - 3.0
    c.over(grey(0.42), (c.cover(dimple) * 0.6).astype(np.float32))
    return c.to_rgba8()


def switch_strip():
    save("Button-01-Filmstrip.png", np.concatenate([render_switch(False), render_switch(True)], axis=0))


# ----------------------------------------------------------------------------

def save(filename, rgba):
    # RGBA mode keeps PNG colour type 6 at 8 bits, non-interlaced.
    Image.fromarray(rgba, "RGBA").save(os.path.join(OUT_DIR, filename), optimize=True)
    print("wrote", filename, rgba.shape[1], "x", rgba.shape[0])


def main(argv):
    only = set(argv[1:])
    jobs = {
        "big": lambda: knob_strip("Big-Knob-Filmstrip.png", 222, BIG_BODY, 3),
        "medium": lambda: knob_strip("midium-Knob-Filmstrip.png", 100, BIG_BODY, 4),
        "small": lambda: knob_strip("Small-Knob-Filmstrip.png", 64, SMALL_BODY, 6),
        "slider": slider_strip,
        "track": render_track,
        "switch": switch_strip,
    }
    for name, job in jobs.items():
        if not only or name in only:
            job()


if __name__ == "__main__":
    main(sys.argv)
