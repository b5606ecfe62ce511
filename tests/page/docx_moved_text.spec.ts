// Tracked moves in an opened Word document: the moved text shows once, where
// it was moved to, like an insertion; where it came from is dropped like a
// deletion.
import { test, expect, pageModule } from './fixtures';
import { docxBytes } from './docx_bytes';

type ImportModule = typeof import('../../web/formats/docx_read/docx_import');
type SetupModule = typeof import('../../web/document/page_setup');

test('moved text is shown where it went, not lost and not shown twice', async ({ page }) => {
  await page.goto('/');
  const docx = await pageModule<ImportModule>(page, 'web/formats/docx_read/docx_import.ts');
  const setup = await pageModule<SetupModule>(page, 'web/document/page_setup.ts');
  const run = (text: string) => `<w:r><w:t>${text}</w:t></w:r>`;
  const moved = (kind: string) => `<w:${kind} w:id="1" w:author="a" w:date="2024-01-01T00:00:00Z">${run('moved')}</w:${kind}>`;
  const bytes = docxBytes({
    body: `<w:p>${run('Before ')}${moved('moveFrom')}</w:p><w:p>${run('After ')}${moved('moveTo')}</w:p>` +
      `<w:p>${run('Inserted ')}<w:ins w:id="2" w:author="a">${run('here')}</w:ins><w:del w:id="3" w:author="a"><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>`,
  });
  const html = await docx.evaluate(
    async (m, [bytes, model]) => (await m.readDocx(new Uint8Array(bytes), model)).body.innerHTML,
    [Array.from(bytes), await setup.evaluateHandle((s) => s)] as const,
  );
  expect(html).toBe('<p>Before </p><p>After moved</p><p>Inserted here</p>');
});
