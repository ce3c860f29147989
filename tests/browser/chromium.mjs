// Headless Chromium as the browser tests start it, and the time its steps
// may take. Without the background-networking flags Chromium keeps calling
// out of a machine that has no network.

import { chromium } from 'playwright-core';

// How many times longer than on a quiet machine a step may take: the test
// that starts the script says so in VRN_TIME_SCALE, from the test build's
// factor and the machine's load (browser_site.cpp); 1 when run by hand.
export const timeScale = Math.max(1, Number(process.env.VRN_TIME_SCALE) || 1);

// The time in milliseconds that ms on a quiet machine stand for here.
export function scaled(ms) {
  return Math.round(ms * timeScale);
}

export function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: scaled(30000),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
