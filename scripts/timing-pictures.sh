# The pictures the timing scripts show (sourced by show-timing.sh and
# peer-timing.sh, so the show and its peers are measured on the same files).

# Camera-like pictures: smooth shapes with grain, 4:2:0, quality 90, the size
# and density of a 24-megapixel camera's JPEGs.
# A camera picture as a phone stores a portrait: the same pixels, turned
# upright by its Exif orientation (6: turn a quarter clockwise).
portrait_picture() {
  [ -s "$2" ] || { cp "$1" "$2.tmp" && exiv2 -M"set Exif.Image.Orientation Short 6" "$2.tmp" && mv "$2.tmp" "$2"; }
}

camera_picture() {
  [ -s "$1" ] || convert -seed "$2" -size 750x500 plasma:fractal -resize 6000x4000! -attenuate 0.6 \
    +noise Gaussian -quality 90 -sampling-factor 2x2 "$1"
}
