// The same ordinary text for every bench: `count` paragraphs of 12 to 61
// words, varied so lines wrap differently, reproducible from run to run.
const WORDS = 'the page holds every paragraph of text that a person writes and reads again later on'.split(' ');

export function paragraphs(count: number): string {
  let seed = 12345;
  const parts: string[] = [];
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const length = 12 + (seed % 50);
    const words: string[] = [];
    for (let w = 0; w < length; w++) words.push(WORDS[(w * 7 + i + (seed >> 8)) % WORDS.length]!);
    parts.push(`<p>Paragraph ${i + 1}: ${words.join(' ')}.</p>`);
  }
  return parts.join('');
}
