// Drives the printouts in headless Chromium: the PDF button of a protocol
// page downloads the protocol as a PDF under its name, a PDF that cannot be
// made shows the server's refusal in a dialog and downloads nothing, the
// Print button of the case list opens its print view, and the protocol
// list's Print button the print view of the chosen test's protocols; a
// visitor is refused the print view of a private project. Run by
// printing_test.cpp:
//
//   node printing.mjs <site URL> <screenshot folder>
//
// The site holds the public project alice/Shop (the cases Login and Logout;
// Login's protocols 1 and 2 of its version 1) and the private alice/Vault.
// Exits with 0 when every step held; otherwise prints the failed step and
// exits 1.

import { readFile } from 'node:fs/promises';
import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

// On paper a time is a date in the reader's language, never "3 minutes ago".
async function expectDates(page, selector) {
  await page.locator(selector).first().waitFor();
  const shown = await page.locator(selector).evaluateAll((times) => times.map(
    (t) => [t.textContent, new Date(t.getAttribute('datetime').replace(/([+-]\d\d)(\d\d)$/, '$1:$2')).toLocaleString()]));
  for (const [text, date] of shown) expectEqual(`the time of ${selector}`, text, date);
}

const browser = await launch();
let step = 'opening a protocol';
const pageErrors = [];

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));

  await page.goto(`${site}/alice/Shop/protocols/testcases/Login/1`);
  await expectText(page, '#protocol-title', 'Login');

  step = 'pressing the PDF button';
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#button-pdf')]);
  expectEqual('the file name', download.suggestedFilename(), 'Shop-Login-1-1.pdf');
  const saved = `${shots}/Shop-Login-1-1.pdf`;
  await download.saveAs(saved);
  const bytes = await readFile(saved);
  expectEqual('the start of the file', bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  expectAddress(page, '/alice/Shop/protocols/testcases/Login/1');

  step = 'asking for a protocol of a version that has none';
  await page.evaluate(() => { document.querySelector('#form-pdf input[name="testVersion"]').value = '9'; });
  let downloaded = false;
  page.on('download', () => { downloaded = true; });
  await page.click('#button-pdf');
  await page.locator('.modal.show').waitFor({ state: 'visible' });
  await expectText(page, '.modal.show .modal-title', 'Protocol not found');
  await page.screenshot({ path: `${shots}/pdf-refused.png`, fullPage: true });
  if (downloaded) throw new Error('a refused PDF was downloaded');
  await page.click('.modal.show [data-bs-dismiss="modal"]');
  await page.locator('.modal.show').waitFor({ state: 'hidden' });

  step = 'opening the print view of the case list';
  await page.goto(`${site}/alice/Shop/testcases/`);
  await page.click('#button-print');
  await page.waitForURL(`${site}/alice/Shop/testcases/print`);
  await expectText(page, '#print-title', 'Test cases');
  expectEqual('the cases printed', await page.locator('#print-tests tbody tr').evaluateAll(
    (rows) => rows.map((r) => r.dataset.test)), ['Login', 'Logout']);
  if (!(await page.locator('#print-button').isVisible())) throw new Error('the print button is missing');
  await page.screenshot({ path: `${shots}/case-list-print.png`, fullPage: true });
  await page.emulateMedia({ media: 'print' });
  if (await page.locator('#print-button').isVisible()) throw new Error('the print button would be printed');
  await page.screenshot({ path: `${shots}/case-list-print-media.png`, fullPage: true });
  await page.emulateMedia({ media: 'screen' });

  step = 'opening the print view of a case';
  await page.goto(`${site}/alice/Shop/testcases/Login/print`);
  await expectText(page, '#print-version', '1');
  await expectDates(page, '#print-created time');
  await page.screenshot({ path: `${shots}/case-print.png`, fullPage: true });

  step = 'printing the protocols of the chosen test';
  await page.goto(`${site}/alice/Shop/protocols/`);
  await page.selectOption('#protocol-type', 'testcases');
  await page.selectOption('#protocol-test', 'Login');
  await page.locator('#protocol-rows tr').first().waitFor();
  await page.click('#button-print');
  await page.waitForURL(`${site}/alice/Shop/protocols/testcases/print`);
  await expectText(page, '#print-test', 'Login');
  await page.locator('#protocol-rows tr').nth(1).waitFor();
  expectEqual('the protocols printed', await page.locator('#protocol-rows tr').evaluateAll(
    (rows) => rows.map((r) => r.dataset.protocol)), ['2', '1']);
  await expectDates(page, '#protocol-rows time');
  await page.emulateMedia({ media: 'print' });
  if (await page.locator('#project-tabs').isVisible()) throw new Error('the tabs would be printed');
  await page.screenshot({ path: `${shots}/protocols-print-media.png`, fullPage: true });
  await page.emulateMedia({ media: 'screen' });

  step = 'a visitor asking for the print view of a private project';
  const refused = await page.goto(`${site}/alice/Vault/testcases/print`);
  if (refused.status() < 400) throw new Error(`the private print view answered ${refused.status()}`);

  if (pageErrors.length) throw new Error(`the pages threw: ${pageErrors.join('; ')}`);
  console.log('printed the case list and protocols and downloaded the PDF');
  await browser.close();
} catch (e) {
  console.log(`failed while ${step}: ${e.message}`);
  await browser.close();
  process.exit(1);
}
