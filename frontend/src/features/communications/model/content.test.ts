import { describe, expect, it } from 'vitest';
import { TOOLBAR, insertAtCursor, noEmailWarning, renderPreview, sampleValues } from './content';

const tool = (id: string) => TOOLBAR.find((t) => t.id === id)!.apply;

describe('the live preview', () => {
  it('fills sample values, escapes what was typed and draws headings, bold, italics and breaks', () => {
    const samples = sampleValues('Villa <Sol>', new Date(2025, 2, 10));
    const html = renderPreview('# Hola {{ownerName}}\n**{{amount}}** _{{month}}_ <script>x</script> {{tenantName}}', samples);
    expect(html).toBe(
      '<h1>Hola María González</h1><br><strong>$150.00</strong> <em>marzo 2025</em> &lt;script&gt;x&lt;/script&gt; Villa &lt;Sol&gt;',
    );
    expect(renderPreview('## a\n### b\n- c [d](e)', samples)).toBe('<h2>a</h2><br><h3>b</h3><br>- c [d](e)');
    expect(samples['{{dueDate}}']).toBe('15 de marzo de 2025');
    expect(sampleValues(null)['{{tenantName}}']).not.toBe('');
  });
});

describe('the Markdown toolbar', () => {
  it('wraps a selection or inserts a placeholder word that stays selected', () => {
    expect(tool('bold')({ text: 'hola mundo', start: 5, end: 10 })).toEqual({ text: 'hola **mundo**', start: 14, end: 14 });
    expect(tool('italic')({ text: 'ab', start: 1, end: 1 })).toEqual({ text: 'a_texto_b', start: 2, end: 7 });
    expect(tool('heading')({ text: 'uno\ndos', start: 6, end: 6 })).toEqual({ text: 'uno\n### dos', start: 8, end: 8 });
    expect(tool('list')({ text: 'uno', start: 2, end: 2 })).toEqual({ text: '- uno', start: 2, end: 2 });
    const link = tool('link')({ text: 'ver sitio', start: 4, end: 9 });
    expect(link.text).toBe('ver [sitio](url)');
    expect(link.text.slice(link.start, link.end)).toBe('url');
    expect(insertAtCursor({ text: 'Hola X!', start: 5, end: 6 }, '{{ownerName}}')).toEqual({
      text: 'Hola {{ownerName}}!',
      start: 18,
      end: 18,
    });
  });
});

describe('the warning about houses without e-mail', () => {
  it('is one singular sentence for one house and plural otherwise', () => {
    expect(noEmailWarning(1)).toBe('1 residencia no tiene correo electrónico registrado y no recibirá esta comunicación.');
    expect(noEmailWarning(3)).toBe('3 residencias no tienen correo electrónico registrado y no recibirán esta comunicación.');
  });
});
