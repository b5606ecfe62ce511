// What the automation interface needs of the application. Everything an
// agent can read or change is reached through this record, which the
// application fills at start-up.

import type { AutomationReply } from './contract';

/** The three page-setup choices an agent may make. */
export interface SetupChoice {
  size: string;
  orientation: string;
  margins: string;
}

export interface AutomationHistory {
  /** The current entry is not the saved one. */
  readonly dirty: boolean;
  readonly index: number;
  readonly states: readonly { readonly label: string }[];
  /** The current entry: a new one after every recorded step. */
  readonly current: unknown;
  seal(): void;
  undo(): unknown;
  redo(): unknown;
  jumpTo(index: number): unknown;
}

/** The body editor's selection in its flow. */
export interface AutomationSelection {
  range(): Range | null;
  select(range: Range): void;
  caretTo(element: Element | null, atEnd?: boolean): void;
}

/** The body editor, as a person's edits use it. */
export interface AutomationEditor {
  readonly flow: HTMLElement;
  readonly plainInput: HTMLTextAreaElement | null;
  readonly plainText: boolean;
  /** The body HTML; plain text comes as paragraphs. */
  readonly html: string;
  readonly history: AutomationHistory;
  /** The content as it is now, to hand to `sameContent` after a change. */
  contentMark(): unknown;
  /** Whether the body HTML is the one it was when `contentMark` gave `mark`. */
  sameContent(mark: unknown): boolean;
  readonly zoom: number;
  readonly paginator: {
    readonly pages: number;
    /** Finishes placement left for idle slices and answers the final page count; cheap when none is left. */
    flush(): number;
  };
  readonly selection: AutomationSelection;
  focus(): void;
  wordCount(): number;
  /** Runs `change` on the flow and records it as one step labelled `label`. */
  edit<T>(label: string, change: () => T): T | undefined;
  /** Answers whether there was anything to insert; throws, changing nothing, when the document would grow past the size limits. */
  insertContent(content: { html?: string | null; text?: string | null }, label: string): boolean;
}

export interface AutomationDocument {
  readonly name: string;
  readonly format: string;
  readonly setup: Readonly<SetupChoice>;
}

/** Fragment cleaning and text conversion, the same a paste goes through. */
export interface TextConversions {
  sanitizeFragment(html: string): string;
  textToHtml(text: string): string;
  htmlToText(html: string): string;
}

export interface PageSetupControl {
  readonly sizes: readonly string[];
  /** The preset names and "custom". */
  readonly margins: readonly string[];
  /**
   * Applies `choice` over the setup in force and marks the document unsaved;
   * a choice that leaves too little room for the text is refused, the setup
   * kept and the refusal shown on the page.
   */
  apply(choice: SetupChoice): void;
}

/** What a document becomes when it is loaded. */
export interface LoadContent {
  html: string;
  /** Null gives the default setup. */
  setup: Readonly<SetupChoice> | null;
  title: string;
}

export interface LoadOptions {
  name: string;
  format: 'docx' | 'html' | 'txt';
  /** The label of the history's only entry afterwards. */
  label: string;
}

/** Loads a document without a file: clean, its history reset to one entry; a word-processor document past the size limits is refused, nothing changed. */
export type LoadDocument = (content: LoadContent, options: LoadOptions) => void;

/** The editor's formatting steps; all but the toggles label themselves. */
export interface FormattingTools {
  /** The formatting at the caret, or null. */
  state(): unknown;
  /** A document editing command that marks the selection with elements, or removes them. */
  toggle(command: string, label: string): void;
  align(alignment: string): void;
  setInlineStyle(property: string, value: string, label: string): void;
  setColor(colour: string): void;
  setHighlight(colour: string): void;
  clearFormatting(): void;
}

export interface TableTools {
  insert(rows: number, columns: number): void;
}

/** The program's side, present only inside the desktop shell. */
export interface NativeAutomation {
  ready(): Promise<unknown>;
  reply(reply: AutomationReply): Promise<unknown>;
}

/**
 * Checks of an agent's content before the editor takes it: each throws
 * `refusal` with the size and the limit when the content is too large.
 */
export interface ContentLimits {
  requireBytes(content: string, refusal: string): void;
  /** HTML to become the document's body, counted with the headers and footers it keeps. */
  requireHtml(html: string, refusal: string): void;
  /** An HTML file's text: its markup within the markup limit and its pictures within theirs. */
  requireHtmlFile(text: string, refusal: string): void;
}

export interface AutomationHost {
  editor: AutomationEditor;
  doc: AutomationDocument;
  text: TextConversions;
  limits: ContentLimits;
  pageSetup: PageSetupControl;
  /** Keeps the page point under the middle of the view in place. */
  setZoom(zoom: number): void;
  native: NativeAutomation | null;
  loadDocument: LoadDocument;
  /** An HTML file's text as a document: sanitised body, page setup, title. */
  readHtml: (text: string) => LoadContent;
  /** The current document as a standalone HTML file. */
  serialize: () => string;
  formatting: FormattingTools;
  tables: TableTools;
}
