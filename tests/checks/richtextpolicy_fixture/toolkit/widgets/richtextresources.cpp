// The policy's own source sets the provider.
void installRichTextResourcePolicy()
{
    QTextDocument::setDefaultResourceProvider(policy);
}
