# The pictures the timing scripts show (sourced by show-timing.sh and
# peer-timing.sh, so the show and its peers are measured on the same files).

# Camera-like pictures: smooth shapes with grain, 4:2:0, quality 90, the size
# and density of a 24-megapixel camera's JPEGs.
camera_picture() {
  [ -s "$1" ] || convert -seed "$2" -size 750x500 plasma:fractal -resize 6000x4000! -attenuate 0.6 \
    +noise Gaussian -quality 90 -sampling-factor 2x2 "$1"
}
