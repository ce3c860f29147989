// The pages that show results, at a desktop's width (1280 px) and a phone's
// (390 px), in headless Chromium: a protocol's step table keeps every column
// inside the page and its texts a readable width, and on the phone each
// step shows its number, result and time on one line inside the screen; the
// dashboard shows each result in a colour of its own with text that reads
// on it, and its links as results rather than words of text; the explore
// page's card shows the project's description without its Markdown. Run by
// runs_test.cpp:
//
//   node widths.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop with its description in
// Markdown, SUT version 1.0 (Linux, Windows) and the cases Login (passed on
// Linux, failed on Windows), Logout (Linux only, never run) and Search,
// whose protocol 1 on Linux has three long steps, one with a screenshot
// 1600 px wide. Exits with 0 when every step held; otherwise prints the
// failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectEqual, expectText, screenshots } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'opening the protocol';
const pageErrors = [];

const desktop = { width: 1280, height: 900 };
const phone = { width: 390, height: 844 };

async function expectFitsTheWidth(page, what) {
  const [wide, screen] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  if (wide > screen) throw new Error(`${what} is ${wide} pixels wide on a screen of ${screen}`);
}

// Per step row of the protocol: the boxes of its cells by data-cell.
const rowBoxes = (page) => page.locator('#protocol-steps tbody tr').evaluateAll((rows) => rows.map((row) => {
  const boxes = {};
  for (const cell of row.querySelectorAll('td[data-cell]')) {
    const r = cell.getBoundingClientRect();
    boxes[cell.dataset.cell] = { left: r.left, right: r.right, top: r.top, width: r.width };
  }
  const badge = row.querySelector('td[data-cell="result"] .badge')?.getBoundingClientRect();
  boxes.badge = badge && { left: badge.left, right: badge.right, top: badge.top };
  return boxes;
}));

try {
  const page = await browser.newPage({ viewport: desktop });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/protocols/testcases/Search/1`);
  await page.locator('[data-page="protocol-show"]').waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('#protocol-steps img')].every((img) => img.complete));

  step = 'the step table at 1280 px';
  expectEqual('the needed times', await page.locator('#protocol-steps td[data-cell="time"]').allTextContents(),
              ['12 min 5 s', '1 h 40 s', '9 s']);
  await expectText(page, '#protocol-time', '1 h 12 min 54 s');
  await expectFitsTheWidth(page, 'the protocol');
  const table = await page.locator('#protocol-steps').evaluate((t) => {
    const r = t.getBoundingClientRect();
    return { right: r.right, scroll: t.scrollWidth, width: t.clientWidth,
             frame: t.closest('[data-page]').getBoundingClientRect().right };
  });
  if (table.scroll > table.width + 1 || table.right > table.frame) {
    throw new Error(`the table is ${table.scroll} px wide in ${table.width} px, its right edge at ${table.right}`);
  }
  for (const [i, row] of (await rowBoxes(page)).entries()) {
    for (const cell of ['nr', 'action', 'expected', 'observed', 'result', 'time']) {
      if (row[cell].right > table.right + 1) throw new Error(`step ${i + 1}'s ${cell} ends at ${row[cell].right}, outside the table`);
    }
    // A squeezed column shows a word per line; these hold a readable line.
    if (row.action.width < 200 || row.expected.width < 200) {
      throw new Error(`step ${i + 1}'s action is ${row.action.width} px, its expected result ${row.expected.width} px wide`);
    }
  }
  const image = await page.locator('#protocol-steps img').evaluate((img) => [img.getBoundingClientRect().width,
                                                                           img.closest('td').clientWidth]);
  if (image[0] > image[1]) throw new Error(`the screenshot is ${image[0]} px wide in a cell of ${image[1]}`);
  await shot(page, 'protocol-desktop');

  step = 'the step table at 390 px';
  await page.setViewportSize(phone);
  await expectFitsTheWidth(page, 'the protocol');
  for (const [i, row] of (await rowBoxes(page)).entries()) {
    for (const cell of ['nr', 'badge', 'time']) {
      const box = row[cell];
      if (box.left < 0 || box.right > phone.width) {
        throw new Error(`step ${i + 1}'s ${cell} lies at ${box.left}..${box.right}, outside the screen`);
      }
    }
    if (Math.abs(row.badge.top - row.nr.top) > 12 || row.badge.left < row.nr.right) {
      throw new Error(`step ${i + 1}'s result is not beside its number`);
    }
    if (row.action.width < phone.width / 2) throw new Error(`step ${i + 1}'s action is ${row.action.width} px wide`);
  }
  await shot(page, 'protocol-phone');

  step = 'the dashboard';
  await page.setViewportSize(desktop);
  await page.goto(`${site}/alice/Shop/dashboard/`);
  await page.locator('section[data-variant="Linux"] table').first().waitFor();
  await shot(page, 'dashboard-linux');
  await page.selectOption('#dashboard-variant', 'Windows');
  await page.locator('section[data-variant="Windows"] table').first().waitFor();
  await shot(page, 'dashboard-windows');
  // Bootstrap paints a cell's colour as an inset shadow over its background.
  const cells = await page.locator('td[data-result]').evaluateAll((tds) => tds.map((td) => {
    const style = getComputedStyle(td);
    const link = td.querySelector('a');
    const linkStyle = link && getComputedStyle(link);
    return {
      result: td.dataset.result,
      background: style.boxShadow.match(/rgba?\([^)]*\)/)?.[0] || style.backgroundColor,
      color: style.color,
      link: linkStyle && { color: linkStyle.color, line: linkStyle.textDecorationLine },
    };
  }));
  const byResult = new Map(cells.map((c) => [c.result, c]));
  expectEqual('the results on the dashboard', [...byResult.keys()].sort(), ['0', '1', '2', '3', '4']);
  const channels = (rgb) => rgb.match(/[\d.]+/g).slice(0, 3).map(Number);
  const luminance = (rgb) => {
    const [r, g, b] = channels(rgb).map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const backgrounds = new Set([...byResult.values()].map((c) => c.background));
  if (backgrounds.size !== 5) throw new Error(`five results show in ${backgrounds.size} colours`);
  for (const c of byResult.values()) {
    const ratio = contrast(c.background, c.color);
    if (ratio < 4.5) throw new Error(`result ${c.result}: its text has a contrast of ${ratio.toFixed(2)}`);
    console.log(`result ${c.result}: ${c.color} on ${c.background}, contrast ${ratio.toFixed(2)}`);
  }
  for (const c of cells.filter((cell) => cell.link)) {
    if (c.link.line !== 'none' || c.link.color !== c.color) {
      throw new Error(`result ${c.result}'s link reads as text: ${c.link.line} in ${c.link.color}`);
    }
  }
  await page.setViewportSize(phone);
  await expectFitsTheWidth(page, 'the dashboard');
  await shot(page, 'dashboard-phone');

  step = 'the explore page';
  await page.setViewportSize(desktop);
  await page.goto(`${site}/explore/projects`);
  await expectText(page, '[data-project="alice/Shop"] .card-text', 'The web shop of our team, with code.');
  const card = (await page.textContent('[data-project="alice/Shop"] .card-text')).trim();
  if (/[*[\]`]/.test(card)) throw new Error(`the card shows ${card}`);
  await shot(page, 'explore-desktop');
  await page.setViewportSize(phone);
  await shot(page, 'explore-phone');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('read the result pages at both widths');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`the page's scripts failed: ${pageErrors.join('\n')}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
