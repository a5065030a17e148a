#!/bin/sh
# Regenerates the synthetic chart renders in this folder. Usage: make.sh PATH_TO_chart_render
set -e
R="$1"
cd "$(dirname "$0")"
"$R" --format png --out clean_frontal --size 640x480 --board 9x6 --focal 700 --rvec 0.05,-0.08,0.02 --tvec 0.2,0.1,14 --blur 0.7
"$R" --format png --out clean_tilted --size 640x480 --board 9x6 --focal 700 --rvec 0.35,-0.4,0.15 --tvec -0.3,0.2,15 --blur 0.7
"$R" --format png --out distorted --size 640x480 --board 9x6 --focal 600 --center 322.5,236.25 --dist -0.18,0.04,0.001,-0.0008,0 --rvec -0.2,0.25,-0.1 --tvec 0,0.3,11 --vignette 0.35 --blur 0.8
"$R" --format png --out chromatic --size 640x480 --board 9x6 --focal 700 --rvec 0.15,0.2,0.05 --tvec 0,0,13 --ca 0.996,1,1.004 --blur 0.7
"$R" --format png --out occluded --size 640x480 --board 9x6 --focal 700 --rvec 0.1,-0.1,0 --tvec 0,0,14 --blur 0.7 --occlude 300,180,70,70
