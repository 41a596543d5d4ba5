#!/bin/sh
# Runs a GUI test program on a private X server. The sandbox needs user namespaces that
# root in a container lacks, and there is no GPU.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
