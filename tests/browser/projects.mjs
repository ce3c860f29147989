// Drives project creation, export and import in headless Chromium: a
// visitor is refused the new-project form; the signed-in user opens it from
// the navbar, creates a project with an image chosen in the form and finds
// it with its image on the explore page; a name the user has already is
// refused in the server's dialog; the project Shop is downloaded as its
// project file by the form post of its settings page, and the downloaded
// file becomes a new project through the form. Run by projects_test.cpp:
//
//   node projects.mjs <site URL> <user> <password> <screenshot folder> <image file>
//
// The site holds alice's public project Shop (the cases Login and Logout,
// the sequence Checkout). Exits with 0 when every step held; otherwise
// prints the failed step and exits 1.

import { readFile } from 'node:fs/promises';
import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, user, password, shots, imageFile] = process.argv.slice(2);
const shot = screenshots(shots);

const browser = await launch();
let step = 'opening the form as a visitor';
const pageErrors = [];
let page;

// Fills the form and sends it; resolves once the browser left the form.
async function createProject(name, { description = '', visibility = 'public', image, file } = {}) {
  await page.fill('#inputProjectName', name);
  await page.fill('#inputProjectDesc', description);
  await page.check(`#visibility-${visibility}`);
  if (image) await page.setInputFiles('#inputProjectLogo', image);
  if (file) await page.setInputFiles('#inputImport', file);
}

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  page = await context.newPage();
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));

  const refused = await page.goto(`${site}/projects/new`);
  expectEqual('the status for a visitor', refused.status(), 403);
  await expectText(page, 'h1', 'Unauthorized');
  if (await page.locator('#project-form').count()) throw new Error('a visitor got the form');

  step = 'opening the form from the navbar';
  await page.goto(`${site}/explore/projects`);
  await signIn(page, user, password);
  await page.click('nav button:has-text("New")');
  await page.click('a[href="/projects/new"]');
  await page.waitForURL(`${site}/projects/new`);
  await page.locator('#project-form').waitFor();

  step = 'creating a project with an image';
  await createProject('Garden shop', { description: 'Plants & pots', visibility: 'internal', image: imageFile });
  await page.waitForFunction(() => document.querySelector('#project-image-preview').src.startsWith('data:image/png'));
  if (await page.locator('#button-remove-image').isDisabled()) throw new Error('the chosen image cannot be removed');
  await shot(page, 'new-project-form');
  await Promise.all([page.waitForURL(/\/alice\/Garden%20shop\/dashboard\/$/), page.click('#button-create')]);

  step = 'finding the project with its image on the explore page';
  await page.goto(`${site}/explore/projects`);
  const card = page.locator('[data-project="alice/Garden shop"]');
  await expectText(page, '[data-project="alice/Garden shop"] .card-title', 'Garden shop');
  const image = card.locator('img');
  expectEqual('the image address', decodeURIComponent(new URL(await image.getAttribute('src'), site).pathname),
              '/data/projects/alice/Garden shop/projectimage/image.png');
  await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await image.elementHandle());
  await shot(page, 'explore-with-image');

  step = 'being refused a name the user has already';
  await page.goto(`${site}/projects/new`);
  await createProject('Shop');
  await page.click('#button-create');
  await page.locator('.modal.show').waitFor({ state: 'visible' });
  await expectText(page, '.modal.show .modal-title', 'Invalid name');
  await shot(page, 'name-taken');
  expectAddress(page, '/projects/new');
  await page.click('.modal.show [data-bs-dismiss="modal"]');
  await page.locator('.modal.show').waitFor({ state: 'hidden' });

  step = 'downloading Shop from its project page';
  await page.goto(`${site}/alice/Shop/dashboard/`);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    // The settings page's Export button is such a form.
    page.evaluate(() => {
      const form = document.createElement('form');
      form.method = 'POST';
      form.action = '/alice/Shop/settings/project/export';
      document.body.append(form);
      form.submit();
    }),
  ]);
  expectEqual('the file name', download.suggestedFilename(), 'Shop-VRN_Project.json');
  const saved = `${shots}/Shop-VRN_Project.json`;
  await download.saveAs(saved);
  const file = JSON.parse(await readFile(saved, 'utf8'));
  expectEqual('the exported cases', file.Cases.map((c) => c.Name), ['Login', 'Logout']);
  expectEqual('the exported sequences', file.Sequences.map((s) => s.Name), ['Checkout']);
  expectEqual('the token', file.Project.Token, '');

  step = 'importing the downloaded file as a new project';
  await page.goto(`${site}/projects/new`);
  await createProject('Shop copy', { description: 'From the file', file: saved });
  await Promise.all([page.waitForURL(/\/alice\/Shop%20copy\/dashboard\/$/), page.click('#button-create')]);
  await page.goto(`${site}/alice/Shop%20copy/testcases/`);
  await expectText(page, '#tab-content', 'Login');
  await expectText(page, '#tab-content', 'Logout');
  await shot(page, 'imported-cases');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('created, downloaded and imported projects');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`page errors:\n${pageErrors.join('\n')}`);
  if (page) await page.screenshot({ path: `${shots}/failure.png`, fullPage: true }).catch(() => {});
  process.exitCode = 1;
} finally {
  await browser.close();
}
