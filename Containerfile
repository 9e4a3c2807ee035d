# kadrilux-render and ffmpeg in one image, for a cluster scheduler to run job files with.
# `make image` builds it (scripts/image): the context is a folder holding the program built
# on this Debian 12 host and `runtime-packages`, the Debian packages of the shared
# libraries it links, found with ldd and dpkg. The image installs those by name from
# Debian 12's own archive, so the libraries are the ones the program was built against.
#
#   podman run --rm -v "$PWD/jobs:/jobs" kadrilux-render:VERSION /jobs/a.json --out /jobs/out --json
FROM docker.io/library/debian:12-slim

COPY runtime-packages /tmp/runtime-packages
# ffmpeg for the renders; fonts-noto-color-emoji and fonts-dejavu-core for the characters
# the embedded Inter faces lack (fontconfig's fallback); ca-certificates for nothing of
# the renderer's own, but a Debian image without it is a trap for whoever extends it.
RUN apt-get update \
 && xargs -a /tmp/runtime-packages apt-get install -y --no-install-recommends \
      ffmpeg fonts-noto-color-emoji fonts-dejavu-core ca-certificates \
 && rm -rf /var/lib/apt/lists/* /tmp/runtime-packages

COPY kadrilux-render /usr/local/bin/kadrilux-render

# Not root: the program writes only its log and data folder under HOME and the outputs
# where --out points. /jobs is where the job files and their media are mounted.
RUN useradd --create-home --uid 10001 render && mkdir /jobs && chown render /jobs
USER render
ENV HOME=/home/render
WORKDIR /jobs

ENTRYPOINT ["/usr/local/bin/kadrilux-render"]
