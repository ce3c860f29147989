// A team's pages at a desktop's width (1280 px) and a phone's (390 px), in
// headless Chromium. Each page of the table fits the screen's width, shows
// what matters on it inside the screen and on top (the dashboard's newest
// SUT version beside the tests' names, the protocol list's results, a
// sequence run's needed times, the role matrix's names while it scrolls),
// draws its texts at WCAG AA contrast (labels on their colours, the label
// filter's chips chosen or not, the run's result buttons, the resume
// offer's, the footer's link, the edges of fields and boxes) and cuts no
// role select's text; a time needed reads in seconds down to "0 s". Colours
// are measured as painted: a colour with alpha, or under an element's
// opacity, counts as blended with what lies below it. Run by team_test.cpp:
//
//   node readable.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop (alice the owner, Alice
// Tester, password "correct horse") as team_test.cpp's addTeamShop makes
// it, with a label of each of the ten colours and one in black (000000). Exits with 0 when every step held; otherwise prints the failed step
// and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectText, onPage, onStep, passSteps, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);
const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in';
const pageErrors = [];

// What breaks, as texts; the script fails with all of them at its end.
const found = [];

const widths = { desktop: { width: 1280, height: 900 }, phone: { width: 390, height: 844 } };

// Runs the sequence Buying to its summary, each step passed, each case saved.
async function runBuying(page) {
  await page.goto(`${site}/alice/Shop/testsequences/Buying/execute?version=1`);
  await onPage(page, 'execution-sequence-start');
  await page.selectOption('#execution-sut-version', '8.0');
  await page.click('#execution-start');
  for (const [nr, steps] of [[1, 2], [2, 1]]) {
    await onPage(page, 'execution-start', `[data-case="${nr}"]`);
    await page.click('#execution-start');
    await passSteps(page, Array(steps).fill(1));
    await onPage(page, 'execution-summary');
    if (nr === 1) {
      // Steps done within seconds read in seconds, not as "0 min".
      for (const time of await page.locator('#execution-summary-steps td[data-cell="time"]').allTextContents()) {
        if (!/^\d+ s$/.test(time.trim())) found.push(`a step's time in the case summary reads ${JSON.stringify(time)}`);
      }
    }
    await page.click('#execution-save');
  }
  await onPage(page, 'execution-sequence-summary');
}

// Each page: how to open it (once, or at each width: reopen), boxes that
// scroll on their own, scrolled to their end first (scrolled), what must
// show inside the screen and on top (inSight), texts that must keep their
// words whole (words), selects whose choice must show whole (selects), and
// what is drawn on a colour: "label" texts need 4.5:1 on their own
// background; "control" texts 4.5:1 on theirs, and the control's edge (its
// background, border or outline) 3:1 on what lies around it. Every page's
// frame texts (the footer's) need 4.5:1 too.
const pages = [
  // The dashboard scrolls its tables as it opens, at the width it opens at.
  { name: 'dashboard', open: (page) => page.goto(`${site}/alice/Shop/dashboard/`), ready: '.vrn-dashboard', reopen: true,
    inSight: ['.vrn-dashboard[data-kind="testcases"] thead th:last-child',
              '.vrn-dashboard[data-kind="testcases"] tbody tr:first-child th',
              '.vrn-dashboard[data-kind="testcases"] tbody tr:first-child td:last-child'],
    words: '.vrn-dashboard th' },
  { name: 'protocol-list',
    open: async (page) => {
      await page.goto(`${site}/alice/Shop/protocols/`);
      await page.selectOption('#protocol-test', 'Login');
    },
    ready: '#protocol-rows tr:nth-child(8)',
    inSight: ['#protocol-rows tr:first-child [data-cell="nr"]',
              '#protocol-rows tr:first-child [data-cell="result"] .badge'] },
  { name: 'protocol', open: (page) => page.goto(`${site}/alice/Shop/protocols/testcases/Login/1`),
    ready: '#protocol-steps', inSight: ['#protocol-steps tr:first-child [data-cell="time"]'] },
  { name: 'members', open: (page) => page.goto(`${site}/alice/Shop/members/`), ready: '[data-member-role]',
    inSight: ['[data-member-role]'], selects: '[data-member-role]' },
  { name: 'new-case', open: (page) => page.goto(`${site}/alice/Shop/testcases/new`), ready: '#testcase-form',
    label: '.vrn-label', control: '#testcase-form .form-control, #testcase-form .form-check-input' },
  // Filtered by one label: the chips chosen and not, the labels of a row.
  { name: 'case-list', open: (page) => page.goto(`${site}/alice/Shop/testcases/?filter=["label-ff0000"]`),
    ready: '.vrn-filter-chip.active', label: '[data-test-labels] .vrn-label, #label-filter-active .vrn-label',
    control: '.vrn-filter-chip' },
  { name: 'sequence-list', open: (page) => page.goto(`${site}/alice/Shop/testsequences/`), ready: '[data-test="Buying"]',
    control: '.vrn-filter-chip' },
  // The matrix scrolls in its own box, the role names staying in sight.
  { name: 'permission-settings', open: (page) => page.goto(`${site}/alice/Shop/settings/permission`),
    ready: '#role-matrix', scrolled: '#role-matrix-box', control: '#role-matrix .form-check-input:not(:disabled)',
    inSight: ['#role-matrix-rows tr:first-child th', '#role-matrix-rows tr:first-child td:nth-last-child(2)',
              '#button-save-roles'] },
  { name: 'run-step',
    open: async (page) => {
      await page.goto(`${site}/alice/Shop/testcases/Login/execute?version=1`);
      await onPage(page, 'execution-start');
      await page.selectOption('#execution-sut-version', '8.0');
      await page.click('#execution-start');
      await onStep(page, 1);
    },
    ready: '#result-0', control: '.btn-check:not(:checked) + label' },
  { name: 'sequence-summary', open: runBuying, ready: '#execution-summary-cases',
    inSight: ['#execution-summary-cases tbody tr:last-child [data-cell="time"]',
              '#execution-summary-cases tbody tr:last-child [data-cell="result"] .badge'] },
  // A run left at its first step, offered again on its start page.
  { name: 'resume-offer',
    open: async (page) => {
      await page.goto(`${site}/alice/Shop/testcases/Logout/execute?version=1`);
      await onPage(page, 'execution-start');
      await page.selectOption('#execution-sut-version', '8.0');
      await page.click('#execution-start');
      await onStep(page, 1);
      await page.goto(`${site}/alice/Shop/testcases/Logout/execute?version=1`);
    },
    ready: '#execution-resume:not([hidden])', control: '#execution-resume button' },
];

// What every page draws around its content.
const frameTexts = '.site-footer a, .site-footer span';

// What breaks on the page at its width, as texts.
const faults = (page, { scrolled = '', inSight = [], words = '', label = '', control = '', selects = '' }) => page.evaluate(
  ({ scrolled, inSight, words, label, control, selects, frameTexts }) => {
    const found = [];
    // Colours as premultiplied [r, g, b, a], channels from 0 to 255.
    const parse = (css) => {
      const [r = 0, g = 0, b = 0, a = 1] = (css.match(/[\d.]+/g) || []).map(Number);
      return [r * a, g * a, b * a, a];
    };
    const over = (top, below) => top.map((v, i) => v + (1 - top[3]) * below[i]);
    // The colour as painted at e: drawn over e's own background unless
    // `bare` (an outline lies outside it), then each element up to the
    // root over its background, an element's opacity fading all that it
    // holds, all of it on a white canvas. No colour gives e's background.
    const painted = (e, colour = 'rgba(0, 0, 0, 0)', bare = false) => {
      let layer = parse(colour);
      for (let n = e; n; n = n.parentElement) {
        const s = getComputedStyle(n);
        if (!(n === e && bare)) layer = over(layer, parse(s.backgroundColor));
        layer = layer.map((v) => v * Number(s.opacity));
      }
      return over(layer, [255, 255, 255, 1]);
    };
    // WCAG's relative luminance and contrast ratio.
    const luminance = (c) => {
      const [r, g, b] = c.slice(0, 3).map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => {
      const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
      return (x + 0.05) / (y + 0.05);
    };
    const name = (e) => `"${e.textContent.trim().slice(0, 30)}"`;
    // The text on what is painted below it.
    const textContrast = (e) => contrast(painted(e, getComputedStyle(e).color), painted(e));
    // The most a control's edge stands out from what lies around it: its
    // background, a border or an outline.
    const edgeContrast = (e) => {
      const s = getComputedStyle(e);
      const around = painted(e.parentElement);
      const edges = [contrast(painted(e), around)];
      if (parseFloat(s.borderTopWidth) >= 1 && s.borderTopStyle !== 'none') {
        edges.push(contrast(painted(e, s.borderTopColor), around));
      }
      if (parseFloat(s.outlineWidth) >= 1 && s.outlineStyle !== 'none') {
        edges.push(contrast(painted(e, s.outlineColor, true), around));
      }
      return Math.max(...edges);
    };

    for (const box of scrolled ? document.querySelectorAll(scrolled) : []) {
      if (box.scrollWidth <= box.clientWidth) continue;
      box.scrollLeft = box.scrollWidth;
    }
    if (document.documentElement.scrollWidth > window.innerWidth) {
      found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    }
    for (const selector of inSight) {
      const all = [...document.querySelectorAll(selector)];
      if (!all.length) found.push(`nothing shows as ${selector}`);
      for (const e of all) {
        // Bootstrap scrolls smoothly, which would take its time.
        const y = e.getBoundingClientRect().top + window.scrollY - window.innerHeight / 2;
        window.scrollTo({ top: y, behavior: 'instant' });
        const r = e.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (r.left < 0 || r.right > window.innerWidth || !(top && (e.contains(top) || top.contains(e)))) {
          const over = top ? `${top.tagName.toLowerCase()}.${top.className}` : 'nothing';
          found.push(`${selector} ${name(e)} is out of sight (${Math.round(r.left)} to ${Math.round(r.right)} px, `
                     + `top ${Math.round(r.top)} of ${window.innerHeight}, under ${over})`);
        }
      }
    }
    // A text squeezed into a narrow column breaks inside its words: it takes
    // more lines than it has words.
    for (const e of words ? document.querySelectorAll(words) : []) {
      const range = document.createRange();
      range.selectNodeContents(e);
      const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
      if (lines > e.textContent.trim().split(/\s+/).length) found.push(`${name(e)} takes ${lines} lines`);
    }
    for (const e of document.querySelectorAll([label, frameTexts].filter(Boolean).join(', '))) {
      const ratio = textContrast(e);
      if (ratio < 4.5) found.push(`the text ${name(e)} reads at ${ratio.toFixed(2)}:1`);
    }
    for (const e of control ? document.querySelectorAll(control) : []) {
      const text = textContrast(e);
      const edge = edgeContrast(e);
      if (text < 4.5 || edge < 3) {
        found.push(`the control ${name(e)} reads at ${text.toFixed(2)}:1, its edge ${edge.toFixed(2)}:1`);
      }
    }
    const ruler = document.createElement('canvas').getContext('2d');
    for (const e of selects ? document.querySelectorAll(selects) : []) {
      const s = getComputedStyle(e);
      ruler.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const text = e.selectedOptions[0]?.textContent || '';
      const room = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      if (ruler.measureText(text).width > room) found.push(`the select "${text}" shows in ${Math.round(room)} px`);
    }
    window.scrollTo({ top: 0, behavior: 'instant' });
    return found;
  }, { scrolled, inSight, words, label, control, selects, frameTexts });

try {
  const page = await browser.newPage({ viewport: widths.desktop });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  // Leaving a run under way for the next page asks the browser's question.
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(`${site}/alice/Shop/`);
  await signIn(page, 'alice', 'correct horse');

  for (const entry of pages) {
    step = `the page ${entry.name}`;
    await page.setViewportSize(widths.desktop);
    await entry.open(page);
    await page.locator(entry.ready).first().waitFor();
    for (const [width, size] of Object.entries(widths)) {
      await page.setViewportSize(size);
      if (entry.reopen) {
        await entry.open(page);
        await page.locator(entry.ready).first().waitFor();
      }
      await page.waitForTimeout(100);
      // After the measure, which scrolls the boxes that scroll on their own.
      found.push(...(await faults(page, entry)).map((f) => `${entry.name} at ${width}: ${f}`));
      await page.waitForTimeout(100);
      await shot(page, `${entry.name}-${width}`);
    }
  }

  step = 'the protocol\'s needed times';
  await page.goto(`${site}/alice/Shop/protocols/testcases/Login/1`);
  const times = await page.locator('#protocol-steps td[data-cell="time"]').allTextContents();
  if (times.join() !== '0 s,1 s,3 s') found.push(`the protocol's steps needed ${times.join(', ')}`);
  await expectText(page, '#protocol-time', '4 s');
  if (found.length) throw new Error(`\n  ${found.join('\n  ')}`);

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('every page read at both widths');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
